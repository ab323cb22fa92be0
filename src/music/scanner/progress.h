#pragma once
// The reporter of one folder scan: progress events with a lock-free throttle for the parse
// workers, and batch events for each committed write chunk.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "music/scanner/song_record.h"

namespace tavro {

class App;

inline constexpr std::string_view kScanProgressEvent = "library-scan-progress";
inline constexpr std::string_view kScanBatchEvent = "library-scan-batch";

// Sends one named event with a JSON payload to every window; must not block.
using ScanEventSink = std::function<void(std::string_view event, std::string payload)>;
// Milliseconds since the Unix epoch.
using ScanClock = std::function<std::uint64_t()>;

std::uint64_t wall_clock_ms();

class ScanReporter {
  public:
    ScanReporter(ScanEventSink sink, std::string folder_path, std::uint64_t folder_index,
                 std::uint64_t folder_total, ScanClock clock = wall_clock_ms);

    const std::string& folder_path() const { return folder_path_; }

    void report_collecting(std::uint64_t current, std::uint64_t total, std::string_view message);
    void report_parsing_started(std::uint64_t jobs);
    // Called from any parse worker.
    void report_parsed_one(std::uint64_t jobs);
    void report_writing(std::uint64_t done, std::uint64_t total);
    void report_complete(std::uint64_t songs);
    void report_scan_error(std::string_view error);
    // Nothing is sent when both lists are empty.
    void emit_scan_batch(const std::vector<SongRecord>& songs,
                         const std::vector<std::string>& deleted_paths);

  private:
    struct Counters {
        std::atomic<std::uint64_t> parsed{0};
        std::atomic<std::uint64_t> last_emit_ms{0};
    };
    void send_progress(std::string_view phase, std::uint64_t current, std::uint64_t total,
                       std::string_view message, bool done, bool failed);

    ScanEventSink sink_;
    std::string folder_path_;
    std::uint64_t folder_index_;
    std::uint64_t folder_total_;
    ScanClock clock_;
    // Shared by copies, so the workers' copies count together.
    std::shared_ptr<Counters> counters_;
};

ScanReporter new_scan_reporter(App& app, std::string folder_path, std::uint64_t folder_index,
                               std::uint64_t folder_total);

}  // namespace tavro
