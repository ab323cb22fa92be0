#pragma once
// Which pages hold a window's close, each known by its event stream. A hold lasts while the
// stream that asked for it is open: a page that goes away (reload, closed tab) takes its holds
// with it, and the late end of one page's stream never touches another page's hold.
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace tavro {

class CloseHolds {
  public:
    void stream_opened(std::uint64_t stream);
    // Drops the stream's holds; nothing for a stream that is not open.
    void stream_ended(std::uint64_t stream);
    // False when holding for a stream that is not open: nothing is kept. Releasing always
    // succeeds.
    bool set(const std::string& label, std::uint64_t stream, bool hold);
    // The window went: a window made again under its label starts without holds.
    void forget_window(const std::string& label);
    // True while any open stream holds the window's close.
    bool held(const std::string& label) const;

  private:
    mutable std::mutex mutex_;
    std::set<std::uint64_t> open_;
    std::set<std::pair<std::string, std::uint64_t>> holds_;
};

}  // namespace tavro
