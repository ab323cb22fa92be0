#pragma once
// Event streams of the headless host, by window label. Emitting never blocks: events go into
// each open stream's queue; with no stream open for a window, its events are lost.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

class EventHub {
  public:
    struct Stream {
        std::uint64_t id = 0;  // never reused within a run
        std::string label;
        std::mutex mutex;
        std::condition_variable cv;
        // Serialised {"event":..,"payload":..}, one text shared by every stream it went to.
        std::deque<std::shared_ptr<const std::string>> queue;
        bool closed = false;
    };

    // None when `limit` streams are open already.
    std::shared_ptr<Stream> open(const std::string& label, std::size_t limit);
    void close(const std::shared_ptr<Stream>& stream);
    void close_all();
    void emit(const std::optional<std::string>& target, const std::string& event,
              std::string_view payload_json);

    // Waits for queued events; empty on timeout or when closed.
    static std::vector<std::shared_ptr<const std::string>> wait(Stream& s,
                                                                std::chrono::milliseconds timeout);

  private:
    std::mutex mutex_;
    std::uint64_t next_id_ = 1;
    std::vector<std::shared_ptr<Stream>> streams_;
};

}  // namespace tavro
