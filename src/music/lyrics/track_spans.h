#pragma once
// Which tracks of a list can match a given track in time at all. Two tracks' lines pair only
// within 1.5 s of each other, so a track whose lines all lie further from the other's has no
// pair, a match score of 0, and adds nothing where a score counts. Lines at one time in two
// places make two large groups of one-line tracks; without this, every track of one group
// would be matched with every track of the other.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "music/lyrics/lyrics_payload.h"

namespace tavro::lyrics {

class TrackSpans {
  public:
    TrackSpans() = default;  // an empty list
    // `list`: ascending track indices.
    TrackSpans(const std::vector<LyricTrack>& tracks, std::vector<std::size_t> list);

    const std::vector<std::size_t>& list() const { return list_; }

    // Calls visit(u), in ascending order, for each track u of the list from `from` on whose
    // lines come within the pairing window of some line of track n's span; stops when visit
    // returns false. Every track of the list that can pair with n is visited.
    template <class Visit>
    void visit_near(std::size_t n, std::size_t from, Visit visit) const {
        if (list_.empty()) return;
        const Span s = span_of(n);
        if (s.lo > s.hi) return;  // no lines: no pairs
        const std::int64_t lowest = s.lo - kWindowMs, highest = s.hi + kWindowMs;
        std::size_t p = first_at_or_after(from);
        if (!ordered_) {
            for (; p < list_.size(); ++p) {
                const Span& u = spans_[p];
                if (u.lo <= highest && u.hi >= lowest && !visit(list_[p])) return;
            }
            return;
        }
        // Tracks open in time order: the list's first starts only grow, so the tracks that
        // start past n's reach form a tail, and the rest are found by their last starts.
        const std::size_t end = first_starting_after(highest);
        for (p = next_ending_at_or_after(p, lowest); p < end;
             p = next_ending_at_or_after(p + 1, lowest)) {
            if (!visit(list_[p])) return;
        }
    }

  private:
    static constexpr std::int64_t kWindowMs = 1500;
    struct Span {
        std::int64_t lo = 1, hi = 0;  // first and last start; lo > hi without lines
    };
    Span span_of(std::size_t track) const;
    std::size_t first_at_or_after(std::size_t track) const;
    std::size_t first_starting_after(std::int64_t ms) const;
    std::size_t next_ending_at_or_after(std::size_t p, std::int64_t ms) const;

    const std::vector<LyricTrack>* tracks_ = nullptr;
    std::vector<std::size_t> list_;
    std::vector<Span> spans_;  // per list position
    bool ordered_ = true;      // first starts ascend along the list
    std::size_t leaves_ = 1;
    std::vector<std::int64_t> last_max_;  // tree of the largest last start per range
};

}  // namespace tavro::lyrics
