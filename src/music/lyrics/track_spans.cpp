/*
 * Reduces each track of a list to its first and last line start, so that the tracks reaching into
 * a time window are found without testing each one. When the first starts ascend along the list, a
 * binary search gives the right-hand limit and a tree of the largest last starts skips tracks that
 * end too early. Otherwise the constructor stops before the tree, and the two time searches must
 * not be used.
 */
#include "music/lyrics/track_spans.h"

#include <algorithm>
#include <limits>

#include "music/lyrics/large_reserve.h"

namespace tavro::lyrics {

namespace {

constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();

}  // namespace

TrackSpans::TrackSpans(const std::vector<LyricTrack>& tracks, std::vector<std::size_t> list)
    : tracks_(&tracks), list_(std::move(list)) {
    reserve_large(spans_, list_.size());
    for (std::size_t t : list_) spans_.push_back(span_of(t));
    for (std::size_t p = 0; p < spans_.size(); ++p) {
        // A track without lines keeps lo 1 and hi 0, so a single one also rules out the ordered
        // search.
        if (spans_[p].lo > spans_[p].hi || (p > 0 && spans_[p].lo < spans_[p - 1].lo))
            ordered_ = false;
    }
    if (!ordered_) return;
    while (leaves_ < spans_.size()) leaves_ *= 2;
    last_max_.assign(2 * leaves_, kNone);
    // Leaves sit at leaves_ + p: three spans use nodes 4 to 6, and node 7 stays kNone.
    for (std::size_t p = 0; p < spans_.size(); ++p) last_max_[leaves_ + p] = spans_[p].hi;
    for (std::size_t k = leaves_ - 1; k > 0; --k)
        last_max_[k] = std::max(last_max_[2 * k], last_max_[2 * k + 1]);
}

TrackSpans::Span TrackSpans::span_of(std::size_t track) const {
    Span s;
    const auto& lines = (*tracks_)[track].lines;
    if (lines.empty()) return s;
    s.lo = s.hi = lines.front().start_ms;
    for (const auto& l : lines) {
        s.lo = std::min<std::int64_t>(s.lo, l.start_ms);
        s.hi = std::max<std::int64_t>(s.hi, l.start_ms);
    }
    return s;
}

std::size_t TrackSpans::first_at_or_after(std::size_t track) const {
    return static_cast<std::size_t>(std::lower_bound(list_.begin(), list_.end(), track) -
                                    list_.begin());
}

std::size_t TrackSpans::first_starting_after(std::int64_t ms) const {
    return static_cast<std::size_t>(
        std::upper_bound(spans_.begin(), spans_.end(), ms,
                         [](std::int64_t v, const Span& s) { return v < s.lo; }) -
        spans_.begin());
}

std::size_t TrackSpans::next_ending_at_or_after(std::size_t p, std::int64_t ms) const {
    if (p >= spans_.size()) return spans_.size();
    // Up from leaf p until a range to the right holds a last start that reaches ms, then
    // down to its leftmost such leaf.
    std::size_t k = leaves_ + p;
    if (last_max_[k] >= ms) return p;
    while (k > 1) {
        // An even node is a left child, so k + 1 covers the positions just after it.
        if (k % 2 == 0 && last_max_[k + 1] >= ms) {
            k = k + 1;
            while (k < leaves_) k = last_max_[2 * k] >= ms ? 2 * k : 2 * k + 1;
            return k - leaves_;
        }
        k /= 2;
    }
    return spans_.size();
}

}  // namespace tavro::lyrics
