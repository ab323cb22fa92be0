#pragma once
// The tracks a line may join, kept so that its best track is found without looking at every
// one: lines at one time open one track each, and every later line would otherwise be fitted
// to all of them.
//
// The index holds the tracks whose fit with the coming lines differs only in their mean source
// index: tracks whose last line is neither in the current cluster nor the one before (those
// few are fitted one by one) and starts before the current line. They are grouped by role
// class and script (the role and script terms), mean slot (the position term) and whether the
// last line is a close repeat; within a group the fit falls as the mean source index moves away
// from the line's, so each group's best lie beside the line's source index.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "music/lyrics/track_placement.h"

namespace tavro::lyrics {

// The best track so far: the highest fit of at least kJoiningFit, the earliest track on ties.
struct SlotChoice {
    std::size_t track = 0;
    double fit = kNoFit;

    bool found() const { return fit != kNoFit; }
    void offer(std::size_t t, double f) {
        if (f < kJoiningFit) return;
        if (!found() || f > fit || (f == fit && t < track)) {
            track = t;
            fit = f;
        }
    }
};

class TrackSlotIndex {
  public:
    explicit TrackSlotIndex(const std::vector<TrackInProgress>& tracks) : tracks_(&tracks) {}

    // Track t, whose last line is a close repeat for lines starting now when `recent`.
    void insert(std::size_t t, bool recent);
    void erase(std::size_t t);
    bool holds(std::size_t t) const { return t < where_.size() && where_[t].held; }
    bool recent(std::size_t t) const { return where_[t].recent; }

    // Offers `choice` the best held track for `line` (slot p of cluster g).
    void search(const LyricTrackLine& line, std::size_t p, std::uint64_t g,
                SlotChoice& choice) const;

  private:
    struct Group {
        std::set<std::pair<double, std::size_t>> by_source;  // mean source index, track
        std::set<std::size_t> by_track;
    };
    using Groups = std::array<Group, 2>;  // old, recent
    struct Where {
        bool held = false;
        bool recent = false;
        std::uint8_t bucket = 0;
    };
    static constexpr std::size_t kBuckets = 3 * 6;  // role class x script

    static std::size_t bucket_of(const TrackInProgress& t);
    void search_group(const Group& group, const LyricTrackLine& line, std::size_t p,
                      std::uint64_t g, SlotChoice& choice) const;

    const std::vector<TrackInProgress>* tracks_;
    std::array<std::map<double, Groups>, kBuckets> buckets_;  // by mean slot
    std::vector<Where> where_;
};

}  // namespace tavro::lyrics
