/*
 * Pairs two tracks by start time through the shared walk, then reduces the pairs to two coverage
 * ratios and one score. The weights are summed as the walk reports pairs, and the summary runs
 * once after it.
 */
#include "music/lyrics/line_matching.h"

#include <algorithm>

namespace tavro::lyrics {

void summarize_match(std::size_t pairs, double weight_sum, std::size_t main_lines,
                     std::size_t other_lines, double& main_ratio, double& other_ratio,
                     double& score) {
    const auto p = static_cast<double>(pairs);
    // The floor of 1 keeps an empty track from dividing by zero; its ratio is 0.
    main_ratio = p / static_cast<double>(std::max<std::size_t>(main_lines, 1));
    other_ratio = p / static_cast<double>(std::max<std::size_t>(other_lines, 1));
    const double mean_weight = pairs == 0 ? 0.0 : weight_sum / p;
    // With 8 pairs of total weight 7.2, 10 main lines and 8 others, this is min(0.8, 1.0) x 0.9 =
    // 0.72.
    score = std::min(main_ratio, other_ratio) * mean_weight;
}

TrackLineMatch match_lines_by_time(const LyricTrack& main, const LyricTrack& other) {
    TrackLineMatch match;
    double weight_sum = 0.0;
    // The main side is often the display track, matched with every role track in turn: its
    // order is not looked at each time.
    walk_time_pairs(main.lines, other.lines, false, in_start_order(other.lines),
                    [&](std::size_t i, std::size_t k, std::int64_t d) {
                        const double w = pair_weight(d);
                        weight_sum += w;
                        match.pairs.push_back({i, k, d, w});
                    });
    summarize_match(match.pairs.size(), weight_sum, main.lines.size(), other.lines.size(),
                    match.main_ratio, match.other_ratio, match.score);
    return match;
}

}  // namespace tavro::lyrics
