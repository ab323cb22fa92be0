/*
 * Keeps open streams and label-and-stream pairs behind one mutex; a pair is added only while its
 * stream is open, so ending that stream can clear every pair it owns.
 */
#include "host/close_holds.h"

namespace tavro {

void CloseHolds::stream_opened(std::uint64_t stream) {
    std::lock_guard lock(mutex_);
    open_.insert(stream);
}

void CloseHolds::stream_ended(std::uint64_t stream) {
    std::lock_guard lock(mutex_);
    if (!open_.erase(stream)) return;
    std::erase_if(holds_, [stream](const auto& h) { return h.second == stream; });
}

bool CloseHolds::set(const std::string& label, std::uint64_t stream, bool hold) {
    std::lock_guard lock(mutex_);
    if (!hold) {
        holds_.erase({label, stream});
        return true;
    }
    if (!open_.count(stream)) return false;
    holds_.insert({label, stream});
    return true;
}

void CloseHolds::forget_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    std::erase_if(holds_, [&label](const auto& h) { return h.first == label; });
}

bool CloseHolds::held(const std::string& label) const {
    std::lock_guard lock(mutex_);
    // Pairs sort by label, then stream, so {label, 0} sorts no later than any of the label's
    // pairs: with {"main", 7} stored, the search lands there.
    auto it = holds_.lower_bound({label, 0});
    return it != holds_.end() && it->first == label;
}

}  // namespace tavro
