/*
 * Finds the track a new lyric line fits best without scoring all of them. Held tracks are grouped
 * by marked-role class and script, then by mean slot, then by the caller's recent flag, and lie in
 * source-index order inside a group. A search walks outward from the line's slot and source index
 * and stops once an upper bound shows that nothing further can join or match the best choice so
 * far. The keys are read from the track itself, so a track has to be erased before its means
 * change and inserted again afterwards.
 */
#include "music/lyrics/track_slot_index.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tavro::lyrics {

// Packs role class and script into one number that search() takes apart with / 6 and % 6, so
// script values must stay below 6. Equal counts go to translation: 2 and 2 marked lines with
// script value 3 give 1 * 6 + 3 = 9.
std::size_t TrackSlotIndex::bucket_of(const TrackInProgress& t) {
    std::size_t role_class = 0;
    if (t.explicit_translations > 0 || t.explicit_romans > 0)
        role_class = t.explicit_translations >= t.explicit_romans ? 1 : 2;
    return role_class * 6 + static_cast<std::size_t>(t.dominant_script);
}

void TrackSlotIndex::insert(std::size_t t, bool recent) {
    if (where_.size() <= t) where_.resize(t + 1);
    const auto& track = (*tracks_)[t];
    const std::size_t b = bucket_of(track);
    auto& group = buckets_[b][track.mean_slot()][recent ? 1 : 0];
    group.by_source.insert({track.mean_source_index(), t});
    group.by_track.insert(t);
    where_[t] = {true, recent, static_cast<std::uint8_t>(b)};
}

// Requires t to be held, since the lookup of its mean slot is not checked. The bucket and recent
// flag come from where_, so they still match the insertion even if the track's role counts or
// script have changed.
void TrackSlotIndex::erase(std::size_t t) {
    auto& w = where_[t];
    const auto& track = (*tracks_)[t];
    auto& by_slot = buckets_[w.bucket];
    const auto groups = by_slot.find(track.mean_slot());
    auto& group = groups->second[w.recent ? 1 : 0];
    group.by_source.erase({track.mean_source_index(), t});
    group.by_track.erase(t);
    // A mean slot stays while either of its two groups has members, so search() meets no slot
    // where both are empty.
    if (groups->second[0].by_track.empty() && groups->second[1].by_track.empty())
        by_slot.erase(groups);
    w.held = false;
}

// Members share role class, script, mean slot and recent flag, which leaves the source index to
// tell their fits apart.
void TrackSlotIndex::search_group(const Group& group, const LyricTrackLine& line, std::size_t p,
                                  std::uint64_t g, SlotChoice& choice) const {
    const auto& set = group.by_source;
    if (set.empty()) return;
    const double source = line.source_index;
    const auto fit = [&](std::size_t t) { return slot_fit((*tracks_)[t], line, p, g); };
    // True once the source term reaches its floor of -1, about 6.86 away: a distance of 2 gives
    // 0.7, while 7 gives -1.05, raised to -1.
    const auto far = [&](double mean_source) {
        return std::max(1.4 - 0.35 * std::abs(mean_source - source), -1.0) == -1.0;
    };
    // Index 0 sorts first among equal means, so members exactly at the line's source index all
    // fall on the right side.
    const auto right = set.lower_bound({source, 0});
    const bool right_near = right != set.end() && !far(right->first);
    const bool left_near = right != set.begin() && !far(std::prev(right)->first);
    if (!right_near && !left_near) {
        // Every member lies where the source term bottoms out: all fit alike.
        const std::size_t t = *group.by_track.begin();
        choice.offer(t, fit(t));
        return;
    }
    // The fit falls away from the line's source index on either side; the members that tie
    // with the nearest one follow it.
    const auto walk = [&](auto it, auto end) {
        if (it == end) return;
        const double best = fit(it->second);
        // A tie with the current choice goes on, leaving offer() to settle it.
        if (best < kJoiningFit || (choice.found() && best < choice.fit)) return;
        for (; it != end; ++it) {
            const double f = fit(it->second);
            if (f != best) break;
            choice.offer(it->second, f);
        }
    };
    walk(right, set.end());
    walk(std::make_reverse_iterator(right), set.rend());
}

void TrackSlotIndex::search(const LyricTrackLine& line, std::size_t p, std::uint64_t g,
                            SlotChoice& choice) const {
    const LyricScript ls = line.script_profile.dominant_script;
    for (std::size_t b = 0; b < kBuckets; ++b) {
        const auto& by_slot = buckets_[b];
        if (by_slot.empty()) continue;
        const std::size_t role_class = b / 6;
        // Counts of 1 and 0 stand in for the bucket's real ones, which keeps just which marked
        // role prevails.
        const double r = role_term(role_class == 1 ? 1 : 0, role_class == 2 ? 1 : 0, line);
        if (r == kNoFit) continue;
        const double s = script_term(static_cast<LyricScript>(b % 6), ls);
        // No member of a mean slot's groups fits better than one at the line's own source
        // index without a close repeat; the bound falls as the mean slot moves away from p.
        const auto worth = [&](double mean_slot) {
            const double bound =
                fit_sum(r, s, mean_slot, p, line.source_index, line.source_index, 0.4, false);
            return bound >= kJoiningFit && (!choice.found() || bound >= choice.fit);
        };
        const auto visit = [&](const Groups& groups) {
            for (const auto& group : groups) search_group(group, line, p, g, choice);
        };
        const auto above = by_slot.lower_bound(static_cast<double>(p));
        // Both walks may stop at the first slot not worth visiting, because the bound only drops
        // further out. It is tested against the live choice, so good finds in earlier slots and
        // buckets shorten later walks.
        for (auto it = above; it != by_slot.end() && worth(it->first); ++it) visit(it->second);
        // Steps back before reading, so the slot at `above` is not visited twice and end() is not
        // dereferenced. With p = 3 and slots 1, 2.5, 3 and 4, the first loop takes 3 and 4, this
        // one 2.5 and 1.
        for (auto it = above; it != by_slot.begin();) {
            --it;
            if (!worth(it->first)) break;
            visit(it->second);
        }
    }
}

}  // namespace tavro::lyrics
