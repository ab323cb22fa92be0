#pragma once
// Pairs the lines of one track (the main side) with those of another by nearest start time,
// within 1.5 s, each line in at most one pair, and measures how well the two tracks match.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "music/lyrics/lyrics_payload.h"

namespace tavro::lyrics {

struct LinePair {
    std::size_t main_index = 0;
    std::size_t other_index = 0;
    std::int64_t delta_ms = 0;  // other start - main start
    double weight = 0;
};

struct TrackLineMatch {
    std::vector<LinePair> pairs;  // increasing in both indices
    double main_ratio = 0;        // pairs / max(main lines, 1)
    double other_ratio = 0;       // pairs / max(other lines, 1)
    double score = 0;             // min of the ratios x the mean weight; 0 without pairs
};

// 1.0 within 300 ms, 0.72 within 800 ms, 0.42 beyond (up to the 1.5 s window).
inline double pair_weight(std::int64_t delta_ms) {
    const std::int64_t d = std::llabs(delta_ms);
    return d <= 300 ? 1.0 : d <= 800 ? 0.72 : 0.42;
}

// The ratios and score of p pairs whose weights, added in pair order, make weight_sum.
void summarize_match(std::size_t pairs, double weight_sum, std::size_t main_lines,
                     std::size_t other_lines, double& main_ratio, double& other_ratio,
                     double& score);

// Whether the lines are in start order, as every document track is.
inline bool in_start_order(const std::vector<LyricTrackLine>& lines) {
    return std::is_sorted(lines.begin(), lines.end(),
                          [](const auto& a, const auto& b) { return a.start_ms < b.start_ms; });
}

// The pairing walk: calls on_pair(main index, other index, delta) for each pair, in order.
// Lines known to be in start order shorten it, with the same pairs: in `other`, the search
// starts at the first line no more than 1.5 s early, and a line past the main line's start
// that is no nearer than the best so far ends it, as every later one is further away; in
// `main`, the lines more than 1.5 s before the next other line, which would
// each find nothing in turn, are passed over at once.
template <class OnPair>
void walk_time_pairs(const std::vector<LyricTrackLine>& main,
                     const std::vector<LyricTrackLine>& other, bool main_in_order,
                     bool other_in_order, OnPair on_pair) {
    const std::size_t m = main.size(), n = other.size();
    std::size_t i = 0, j = 0;
    while (i < m && j < n) {
        const auto s = static_cast<std::int64_t>(main[i].start_ms);
        std::size_t best = n;
        std::int64_t best_delta = 0;
        std::size_t k = j;
        if (other_in_order) {  // the lines more than 1.5 s early, which the search passes over
            k = static_cast<std::size_t>(
                std::partition_point(
                    other.begin() + static_cast<std::ptrdiff_t>(j), other.end(),
                    [&](const LyricTrackLine& l) { return std::int64_t{l.start_ms} - s < -1500; }) -
                other.begin());
        }
        for (; k < n; ++k) {
            const std::int64_t d = static_cast<std::int64_t>(other[k].start_ms) - s;
            if (d < -1500) continue;
            if (d > 1500) break;
            if (best == n || std::llabs(d) < std::llabs(best_delta)) {
                best = k;
                best_delta = d;
            } else if (other_in_order && d > 0) {
                break;
            }
        }
        if (best != n) {
            on_pair(i, best, best_delta);
            ++i;
            j = best + 1;
        } else {
            // An empty window means every line from j up to where the search stopped lies more
            // than 1.5 s early, so each is dropped in turn before the main line is given up.
            j = k;
            if (j < n) ++i;
            if (j < n && main_in_order) {
                const std::int64_t reach = std::int64_t{other[j].start_ms} - 1500;
                i = static_cast<std::size_t>(
                    std::partition_point(
                        main.begin() + static_cast<std::ptrdiff_t>(i), main.end(),
                        [&](const LyricTrackLine& l) { return std::int64_t{l.start_ms} < reach; }) -
                    main.begin());
            }
        }
    }
}

TrackLineMatch match_lines_by_time(const LyricTrack& main, const LyricTrack& other);

}  // namespace tavro::lyrics
