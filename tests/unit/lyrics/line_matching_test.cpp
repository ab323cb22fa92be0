// Pairing two tracks' lines by nearest start time.
#include <algorithm>
#include <optional>
#include <tuple>

#include <gtest/gtest.h>

#include "music/lyrics/line_matching.h"
#include "music/lyrics/track_roles.h"

namespace tavro::lyrics {
namespace {

// The lines carry nothing but times, and each ends where it starts, so the pairings below can rest
// on start times alone. The starts keep the given order and are not sorted here; the random test
// needs that to build unsorted tracks.
LyricTrack track_at(std::vector<std::uint32_t> starts) {
    LyricTrack t;
    for (auto s : starts) {
        LyricTrackLine l;
        l.start_ms = s;
        l.end_ms = s;
        t.lines.push_back(l);
    }
    return t;
}

// (main index, other index, delta, weight) of every pair.
std::vector<std::tuple<std::size_t, std::size_t, std::int64_t, double>> pairs_of(
    const TrackLineMatch& m) {
    std::vector<std::tuple<std::size_t, std::size_t, std::int64_t, double>> out;
    for (const auto& p : m.pairs)
        out.emplace_back(p.main_index, p.other_index, p.delta_ms, p.weight);
    return out;
}

using Pairs = std::vector<std::tuple<std::size_t, std::size_t, std::int64_t, double>>;

TEST(MatchLinesByTime, PairsByNearestStartWithTheCursorMovingOn) {
    // The main line at 0 takes 1200, nearer than 1400, at weight 0.42. The cursor is then past
    // 1200, so the line at 1000 takes 1400 at delta 400 and weight 0.72, although 1200 was nearer.
    // The line at 5000 is 4000 from 9000 and stays unpaired, which leaves two of three lines
    // paired on both sides.
    const auto m = match_lines_by_time(track_at({0, 1000, 5000}), track_at({1200, 1400, 9000}));
    EXPECT_EQ(pairs_of(m), (Pairs{{0, 0, 1200, 0.42}, {1, 1, 400, 0.72}}));
    EXPECT_EQ(m.main_ratio, 2.0 / 3.0);
    EXPECT_EQ(m.other_ratio, 2.0 / 3.0);
    // The score is the paired share times the mean weight, here 2/3 * 0.57 = 0.38. The exact
    // comparison repeats the arithmetic step by step; the next one uses the rounded mean and so
    // needs a tolerance.
    EXPECT_EQ(m.score, 2.0 / 3.0 * ((0.42 + 0.72) / 2));
    EXPECT_NEAR(m.score, 2.0 / 3.0 * 0.57, 1e-15);
}

TEST(MatchLinesByTime, WindowEdgesWeightsAndTies) {
    const struct {
        const char* name;
        std::vector<std::uint32_t> main, other;
        Pairs pairs;
    } cases[] = {
        {"equally far: the earlier wins", {1000}, {800, 1200}, {{0, 0, -200, 1.0}}},
        {"1500 after is in the window", {0}, {1500}, {{0, 0, 1500, 0.42}}},
        {"1501 after is not", {0}, {1501}, {}},
        {"1500 before is in the window", {1500}, {0}, {{0, 0, -1500, 0.42}}},
        {"300 weighs 1.0", {0}, {300}, {{0, 0, 300, 1.0}}},
        {"301 weighs 0.72", {0}, {301}, {{0, 0, 301, 0.72}}},
        {"800 weighs 0.72", {0}, {800}, {{0, 0, 800, 0.72}}},
        {"801 weighs 0.42", {0}, {801}, {{0, 0, 801, 0.42}}},
        {"too early lines are dropped, each other line pairs once",
         {2000, 3100},
         {100, 3000},
         {{0, 1, 1000, 0.42}}},
        {"runs of early lines are all passed",
         {10000, 10100},
         {0, 10, 20, 30, 10050},
         {{0, 4, 50, 1.0}}},
        {"early lines and an empty window", {5000, 8000}, {0, 100, 7000}, {{1, 2, -1000, 0.42}}},
        {"a main line with nothing near is given up",
         {0, 5000, 9000},
         {5100, 9000},
         {{1, 0, 100, 1.0}, {2, 1, 0, 1.0}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pairs_of(match_lines_by_time(track_at(c.main), track_at(c.other))), c.pairs)
            << c.name;
}

TEST(MatchLinesByTime, ItselfAndEmptyTracks) {
    const auto t = track_at({0, 100, 5000});
    const auto self = match_lines_by_time(t, t);
    EXPECT_EQ(pairs_of(self), (Pairs{{0, 0, 0, 1.0}, {1, 1, 0, 1.0}, {2, 2, 0, 1.0}}));
    EXPECT_EQ(self.score, 1.0);
    // With no lines on one side the ratios and the score must come out as 0.0, not as the NaN of a
    // division by zero.
    for (const auto& m :
         {match_lines_by_time(t, track_at({})), match_lines_by_time(track_at({}), t)}) {
        EXPECT_TRUE(m.pairs.empty());
        EXPECT_EQ(m.main_ratio, 0.0);
        EXPECT_EQ(m.other_ratio, 0.0);
        EXPECT_EQ(m.score, 0.0);
    }
}

// The pairing exactly as stated, one step at a time, for comparing against.
Pairs literal_pairs(const LyricTrack& main, const LyricTrack& other) {
    Pairs out;
    // Both cursors move forward only. A turn without a pair advances exactly one of them, so the
    // loop ends.
    std::size_t i = 0, j = 0;
    const std::size_t m = main.lines.size(), n = other.lines.size();
    while (i < m && j < n) {
        const std::int64_t s = main.lines[i].start_ms;
        std::optional<std::size_t> best;
        std::int64_t best_d = 0;
        for (std::size_t k = j; k < n; ++k) {
            // Starts are unsigned 32-bit, so the difference is taken in signed 64 bits; otherwise
            // an other line earlier than the main one would wrap to a huge delta.
            const std::int64_t d = std::int64_t{other.lines[k].start_ms} - s;
            if (d < -1500) continue;
            // The scan stops at the first line that is too late, even if an unsorted track has a
            // nearer one further on. The same stop is expected of the tested function on unsorted
            // input.
            if (d > 1500) break;
            // The strict comparison keeps the earlier line on a tie: for 1000 against 800 and 1200
            // the result is 800.
            if (!best || std::llabs(d) < std::llabs(best_d)) {
                best = k;
                best_d = d;
            }
        }
        if (best) {
            out.emplace_back(i, *best, best_d, pair_weight(best_d));
            ++i;
            // Lines between the old cursor and the chosen one are skipped for good, so pairs never
            // cross.
            j = *best + 1;
        } else if (std::int64_t{other.lines[j].start_ms} + 1500 < s) {
            // The line under the cursor is too early for this main line, so it is dropped and the
            // same main line is tried again.
            ++j;
        } else {
            ++i;
        }
    }
    return out;
}

TEST(MatchLinesByTime, AgreesWithTheStepByStepPairing) {
    std::uint32_t seed = 12345;
    const auto next = [&] {
        // Unsigned overflow wraps by definition, so the fixed seed gives the same tracks on each
        // run. The shift below drops the low bits, which repeat quickly in such a generator.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % 6000;
    };
    for (int round = 0; round < 400; ++round) {
        std::vector<std::uint32_t> a, b;
        // Sizes run from 0 to 11, so empty tracks occur too.
        const std::size_t na = next() % 12, nb = next() % 12;
        for (std::size_t k = 0; k < na; ++k) a.push_back(next());
        for (std::size_t k = 0; k < nb; ++k) b.push_back(next());
        if (round % 2 == 0) {  // tracks are in time order; unsorted ones must agree as well
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
        }
        const auto ta = track_at(a), tb = track_at(b);
        const auto match = match_lines_by_time(ta, tb);
        EXPECT_EQ(pairs_of(match), literal_pairs(ta, tb)) << round;
        // The role matrix walks both sides knowing their order.
        const std::vector<LyricTrack> both = {ta, tb};
        // Track 0 takes the main side, as ta does above. The entry is copied out, so it outlives
        // the temporary matrix.
        const auto entry = TrackMatchMatrix(both).entry(0, 1);
        EXPECT_EQ(entry.pair_count, match.pairs.size()) << round;
        EXPECT_EQ(entry.score, match.score) << round;
    }
}

}  // namespace
}  // namespace tavro::lyrics
