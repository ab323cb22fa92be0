/*
 * Turns the stages of a folder scan into JSON events and hands them to a sink. The report methods
 * choose phase, counts and message, and send_progress adds the folder's fields and calls the sink;
 * song batches go out as a separate event. Parsing reports are thinned out using a shared count
 * and the time of the last one sent, so report_parsing_started has to run before the first
 * report_parsed_one of a run.
 */
#include "music/scanner/progress.h"

#include <chrono>
#include <limits>

#include <fmt/format.h>

#include "base/json_writer.h"
#include "host/app.h"

namespace tavro {

std::uint64_t wall_clock_ms() {
    using namespace std::chrono;
    auto since = system_clock::now().time_since_epoch();
    // A clock set before 1970 gives 0, where the unsigned cast below would give a huge number.
    if (since.count() < 0) return 0;
    auto ms = duration_cast<milliseconds>(since).count();
    return static_cast<std::uint64_t>(ms);
}

ScanReporter::ScanReporter(ScanEventSink sink, std::string folder_path, std::uint64_t folder_index,
                           std::uint64_t folder_total, ScanClock clock)
    : sink_(std::move(sink)),
      folder_path_(std::move(folder_path)),
      folder_index_(folder_index),
      folder_total_(folder_total),
      clock_(std::move(clock)),
      counters_(std::make_shared<Counters>()) {}

void ScanReporter::send_progress(std::string_view phase, std::uint64_t current, std::uint64_t total,
                                 std::string_view message, bool done, bool failed) {
    JsonWriter w;
    w.begin_object()
        .field("phase", phase)
        .field("current", current)
        .field("total", total)
        .field("folder_path", folder_path_)
        .field("folder_index", folder_index_)
        .field("folder_total", folder_total_)
        .field("message", message)
        .field("done", done)
        .field("failed", failed)
        .end_object();
    try {
        sink_(kScanProgressEvent, std::move(w).str());
    } catch (...) {
        // A lost event never fails the scan.
    }
}

void ScanReporter::report_collecting(std::uint64_t current, std::uint64_t total,
                                     std::string_view message) {
    send_progress("collecting", current, total, message, false, false);
}

void ScanReporter::report_parsing_started(std::uint64_t jobs) {
    counters_->parsed.store(0);
    counters_->last_emit_ms.store(0);
    send_progress("parsing", 0, jobs, fmt::format("正在解析 {} 首歌曲", jobs), false, false);
}

void ScanReporter::report_parsed_one(std::uint64_t jobs) {
    // fetch_add returns the count before the addition, so k starts at 1 and reaches `jobs` on the
    // last song.
    std::uint64_t k = counters_->parsed.fetch_add(1) + 1;
    std::uint64_t now = clock_();
    std::uint64_t last = counters_->last_emit_ms.load();
    // The clock can step backwards; that counts as no time passed, since the unsigned subtraction
    // would wrap to a huge value.
    std::uint64_t elapsed = now > last ? now - last : 0;
    // Sends the first song, the last, every 25th, and any that comes 200 or more clock units after
    // the last report. With 60 jobs all parsed within that time, the reports are for songs 1, 25,
    // 50 and 60.
    if (k % 25 != 0 && k != 1 && k != jobs && elapsed < 200) return;
    counters_->last_emit_ms.store(now);
    send_progress("parsing", k, jobs, fmt::format("已解析 {}/{} 首歌曲", k, jobs), false, false);
}

void ScanReporter::report_writing(std::uint64_t done, std::uint64_t total) {
    send_progress("writing", done, total, fmt::format("正在写入数据库 {}/{}", done, total), false,
                  false);
}

void ScanReporter::report_complete(std::uint64_t songs) {
    send_progress("complete", songs, songs, fmt::format("已完成扫描，共 {} 首歌曲", songs), true,
                  false);
}

void ScanReporter::report_scan_error(std::string_view error) {
    // `done` is set along with `failed`, so a listener waiting for the end of the scan sees it on
    // failure as well as on completion.
    send_progress("error", 0, 0, error, true, true);
}

void ScanReporter::emit_scan_batch(const std::vector<SongRecord>& songs,
                                   const std::vector<std::string>& deleted_paths) {
    // With nothing added and nothing deleted, no event is sent.
    if (songs.empty() && deleted_paths.empty()) return;
    JsonWriter w;
    w.begin_object()
        .field("songs", songs)
        .field("deleted_paths", deleted_paths)
        .field("folder_path", folder_path_)
        .field("folder_index", folder_index_)
        .field("folder_total", folder_total_)
        .end_object();
    try {
        sink_(kScanBatchEvent, std::move(w).str());
    } catch (...) {
    }
}

ScanReporter new_scan_reporter(App& app, std::string folder_path, std::uint64_t folder_index,
                               std::uint64_t folder_total) {
    // The sink holds `app` by reference, so the App must outlive the reporter.
    auto sink = [&app](std::string_view event, std::string payload) {
        app.emit(std::string(event), std::move(payload));
    };
    return ScanReporter(sink, std::move(folder_path), folder_index, folder_total);
}

}  // namespace tavro
