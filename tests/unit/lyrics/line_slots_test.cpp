// Placing the clustered lines into tracks: the indexed search must choose exactly the track that
// fitting the line to every track in turn chooses.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "lyric_track_builder.h"
#include "music/lyrics/lyric_document.h"

namespace tavro::lyrics {
namespace {

// Every line fitted to every track, each mean worked out anew from the track's lines.
struct PlainTrack {
    // Indexes into the sorted lines, in the order they were placed. A track is opened with its
    // first line, so this is not empty when plain_fit reads the last one.
    std::vector<std::size_t> lines;
    // Holds the first line's own dominant script until a second line arrives; from then on it is
    // worked out from the counts of the track's lines together.
    LyricScript script = LyricScript::Other;
};

LyricScript summed_script(const std::vector<LyricTrackLine>& sorted, const PlainTrack& t) {
    // The four sums stand in the same order as the script table at the end of the function; the
    // two must change together.
    std::uint64_t sums[4] = {0, 0, 0, 0};
    for (std::size_t i : t.lines) {
        const auto& p = sorted[i].script_profile;
        sums[0] += p.latin_count;
        sums[1] += p.han_count;
        sums[2] += p.kana_count;
        sums[3] += p.hangul_count;
    }
    const std::uint64_t total = sums[0] + sums[1] + sums[2] + sums[3];
    if (total == 0) return LyricScript::Other;
    std::size_t top = 0;
    for (std::size_t k = 1; k < 4; ++k) {
        // Equal counts keep the earlier script, so Latin wins over Han, Han over Kana and Kana
        // over Hangul.
        if (sums[k] > sums[top]) top = k;
    }
    std::uint64_t second = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        if (k != top && sums[k] > second) second = sums[k];
    }
    // Sums of 5, 2, 0 and 2 give Mixed, since 5 is below 0.7 * 9 = 6.3. Sums of 8 and 2 give the
    // leading script, since 8 is not below 7.
    if (second > 0 && static_cast<double>(sums[top]) < 0.7 * static_cast<double>(total))
        return LyricScript::Mixed;
    const LyricScript order[] = {LyricScript::Latin, LyricScript::Han, LyricScript::Kana,
                                 LyricScript::Hangul};
    return order[top];
}

int family(LyricScript s) {
    // Han and Kana share a family. Mixed and Other would land there too, but plain_fit deals with
    // them before it compares families.
    return s == LyricScript::Latin ? 0 : s == LyricScript::Hangul ? 2 : 1;
}

// The fit adds five terms for role, script, slot, source index and cluster; minus infinity means
// the track cannot take the line. For an unmarked Latin line after a track with one unmarked Latin
// line in the same slot, one source index back, in the previous cluster and over 119 ms earlier,
// it is 0 + 4.0 + 2.2 + 1.05 + 1.2 = 8.45. The track's lines must already have their cluster and
// slot set.
double plain_fit(const std::vector<LyricTrackLine>& sorted, const PlainTrack& t,
                 const LyricTrackLine& line, std::size_t p, std::uint64_t g) {
    const double none = -std::numeric_limits<double>::infinity();
    const auto& last = sorted[t.lines.back()];
    // A track holds at most one line of a cluster, and its starts strictly increase. This also
    // keeps the unsigned subtraction of starts further down from wrapping.
    if (*last.cluster_index == g || line.start_ms <= last.start_ms) return none;
    std::size_t translations = 0, romans = 0;
    double slots = 0, sources = 0;
    for (std::size_t i : t.lines) {
        // An unmarked line has an empty role, which compares unequal to both roles and so adds
        // nothing to either count.
        translations += sorted[i].explicit_role == LyricExplicitRole::Translation;
        romans += sorted[i].explicit_role == LyricExplicitRole::Roman;
        slots += static_cast<double>(*sorted[i].slot_index);
        sources += sorted[i].source_index;
    }
    // This value stands for a track without marked lines: a marked line gains 1.2 there. Once the
    // track has a marked line, the opposite role is refused, the same role gains 6.0 and an
    // unmarked line gains nothing.
    double r = line.explicit_role ? 1.2 : 0.0;
    if (translations + romans > 0) {
        const auto majority =
            translations >= romans ? LyricExplicitRole::Translation : LyricExplicitRole::Roman;
        if (line.explicit_role && *line.explicit_role != majority) return none;
        r = line.explicit_role ? 6.0 : 0.0;
    }
    const LyricScript ts = t.script, ls = line.script_profile.dominant_script;
    const auto vague = [](LyricScript s) {
        return s == LyricScript::Mixed || s == LyricScript::Other;
    };
    // The order of the tests matters: equal scripts come first, so Mixed on Mixed still earns 4.0,
    // and vague ones are caught before the family test would count them with Han and Kana.
    const double s = ts == ls                   ? 4.0
                     : vague(ts) || vague(ls)   ? 1.2
                     : family(ts) == family(ls) ? 0.8
                                                : -2.2;
    const auto n = static_cast<double>(t.lines.size());
    // The slot term falls by 1.35 for each slot away from the track's mean and stops at -1.8, just
    // short of three slots away.
    const double pos = std::max(2.2 - 1.35 * std::abs(slots / n - static_cast<double>(p)), -1.8);
    // The floor is reached a little under seven source indexes away. Beyond that, tracks differ no
    // more in this term, and the other terms or the track order decide.
    const double x = std::max(1.4 - 0.35 * std::abs(sources / n - line.source_index), -1.0);
    const double c = *last.cluster_index + 1 == g ? 1.2 : 0.4;
    double fit = r + s + pos + x + c;
    // A same-script unmarked line up to 119 ms after the track's last line loses 1.4, which makes
    // it likelier to land elsewhere.
    if (ts == ls && !line.explicit_role && line.start_ms - last.start_ms <= 119) fit -= 1.4;
    return fit;
}

// Each track as "script number: line id@cluster/slot ...".
std::vector<std::string> plain_layout(std::vector<LyricTrackLine> sorted,
                                      const std::vector<LineCluster>& clusters) {
    std::vector<PlainTrack> tracks;
    for (std::size_t g = 0; g < clusters.size(); ++g) {
        // Sized to the tracks that exist before this cluster. Tracks opened during it lie past the
        // end, hence the bounds test in the loop.
        std::vector<bool> took(tracks.size(), false);
        for (std::size_t p = 0; p < clusters[g].count; ++p) {
            const std::size_t at = clusters[g].first + p;
            auto& line = sorted[at];
            std::size_t best = tracks.size();
            double best_fit = -std::numeric_limits<double>::infinity();
            for (std::size_t t = 0; t < tracks.size(); ++t) {
                if (t < took.size() && took[t]) continue;
                const double fit = plain_fit(sorted, tracks[t], line, p, g);
                // The first track looked at becomes the best even at minus infinity; the 2.6
                // threshold below rejects it then. After that the strict comparison lets the
                // earliest track win a tie.
                if (best == tracks.size() || fit > best_fit) {
                    best = t;
                    best_fit = fit;
                }
            }
            // Cluster and slot must be stored before the next line is fitted, because plain_fit
            // reads them from lines already placed.
            line.cluster_index = g;
            line.slot_index = p;
            // An unmarked Latin line against an unmarked Han track in the same slot, one source
            // index back and in the previous cluster, gets -2.2 + 2.2 + 1.05 + 1.2 = 2.25, so it
            // opens its own track. A track opened in this cluster fits at minus infinity, so the
            // index into took stays in range.
            if (best < tracks.size() && best_fit >= 2.6) {
                tracks[best].lines.push_back(at);
                tracks[best].script = summed_script(sorted, tracks[best]);
                took[best] = true;
            } else {
                tracks.push_back({{at}, line.script_profile.dominant_script});
            }
        }
    }
    std::vector<std::string> out;
    for (const auto& t : tracks) {
        std::string s = std::to_string(static_cast<int>(t.script)) + ":";
        for (std::size_t i : t.lines) {
            s += " " + sorted[i].id.str() + "@" + std::to_string(*sorted[i].cluster_index) + "/" +
                 std::to_string(*sorted[i].slot_index);
        }
        out.push_back(s);
    }
    return out;
}

std::vector<std::string> layout(const std::vector<LyricTrack>& tracks) {
    // The text has the same form as that of plain_layout, so the two compare directly. The leading
    // script number exposes a wrong track script even where the placing agrees.
    std::vector<std::string> out;
    for (const auto& t : tracks) {
        std::string s = std::to_string(static_cast<int>(t.dominant_script)) + ":";
        for (const auto& l : t.lines) {
            s += " " + l.id.str() + "@" + std::to_string(*l.cluster_index) + "/" +
                 std::to_string(*l.slot_index);
        }
        out.push_back(s);
    }
    return out;
}

void expect_plain_choice(std::vector<ParsedLyricLine> lines, const std::string& name) {
    // Flattening, sorting and clustering are shared by both sides, so a difference can come only
    // from placing the lines or from the track's script.
    auto sorted = flatten_candidate_lines(std::move(lines));
    sort_track_lines(sorted);
    const auto clusters = cluster_track_lines(sorted);
    // This works on a copy and has to run before the next statement moves the sorted lines away.
    const auto expected = plain_layout(sorted, clusters);
    EXPECT_EQ(layout(assign_line_slots(std::move(sorted), clusters)), expected) << name;
}

using testing::marked;
using testing::parsed;

// `count` lines at `start`, the k-th with source index first + k * step.
std::vector<ParsedLyricLine> at_one_time(std::uint32_t start, std::size_t count, double first,
                                         double step, const char* text = "la") {
    std::vector<ParsedLyricLine> out;
    for (std::size_t k = 0; k < count; ++k)
        out.push_back(parsed(start, text, first + static_cast<double>(k) * step));
    return out;
}

std::vector<ParsedLyricLine> joined(std::vector<std::vector<ParsedLyricLine>> parts) {
    // Parts are appended in the order given, without sorting by start; expect_plain_choice sorts
    // later.
    std::vector<ParsedLyricLine> out;
    for (auto& part : parts) {
        for (auto& l : part) out.push_back(std::move(l));
    }
    return out;
}

TEST(AssignLineSlots, ChoosesAsFittingEveryTrackDoes) {
    const auto T = LinePrefixKind::Translation;
    const auto R = LinePrefixKind::Roman;
    // Lines with one start cannot share a track, so at_one_time with 12 lines opens 12 tracks. Its
    // step of 0.001 shifts the source term by just 0.00035 from one track to the next, which puts
    // near ties before the search.
    const struct {
        const char* name;
        std::vector<ParsedLyricLine> lines;
    } cases[] = {
        {"lines at one time, then lines one by one",
         joined({at_one_time(1000, 12, 0, 0.001),
                 {parsed(2000, "la", 1), parsed(2010, "la", 2), parsed(2300, "la", 3),
                  parsed(2600, "la", 4)}})},
        {"two tracks as near in source index on either side: the earlier wins",
         joined({at_one_time(0, 2, 1, 2), {parsed(1000, "la", 2)}})},
        {"every track past the reach of the source term: the earliest wins",
         joined({at_one_time(0, 6, 0, 1), {parsed(5000, "la", 90), parsed(9000, "la", 95)}})},
        {"equal mean source indices tie",
         joined({at_one_time(0, 5, 3, 0), {parsed(900, "la", 3)}})},
        {"a close repeat costs its own script's tracks",
         joined({at_one_time(0, 3, 0, 1),
                 at_one_time(100, 3, 3, 1, "你好"),
                 {parsed(150, "la", 6), parsed(260, "你好", 7), parsed(380, "la", 8)}})},
        {"marked lines keep to their role",
         {marked(parsed(0, "one", 0), T), marked(parsed(0, "uno", 1), R), parsed(0, "un", 2),
          marked(parsed(3000, "two", 3), R), marked(parsed(3000, "dos", 4), T),
          parsed(3000, "deux", 5), parsed(6000, "three", 6)}},
        {"scripts and families",
         joined({at_one_time(0, 3, 0, 1, "君の名は"),
                 at_one_time(0, 3, 3, 1, "안녕"),
                 {parsed(2000, "你好", 6), parsed(2000, "hello 你好 안녕", 7),
                  parsed(4000, "123", 8), parsed(4000, "こんにちは", 9)}})},
        {"mean slots between the slots",
         joined({at_one_time(0, 3, 0, 1), at_one_time(1000, 2, 3, 1), at_one_time(2000, 3, 5, 1),
                 at_one_time(3000, 1, 8, 1), at_one_time(4000, 3, 9, 1)})},
        {"blocks at one time, each block as large as the last",
         joined(
             {at_one_time(0, 9, 0, 1), at_one_time(5000, 9, 9, 1), at_one_time(9000, 9, 30, 1)})},
    };
    for (const auto& c : cases) expect_plain_choice(c.lines, c.name);
}

TEST(AssignLineSlots, AgreesWithFittingEveryTrackOnRandomTexts) {
    std::uint32_t seed = 20240611;
    const auto next = [&](std::uint32_t n) {
        // The fixed seed and wrapping arithmetic make the sequence repeatable. The argument n must
        // not be zero.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    const char* const texts[] = {"la",  "hello",      "你好",          "こんにちは", "안녕",
                                 "123", "hello 你好", "kimi no na wa", "君の名は"};
    for (int round = 0; round < 1500; ++round) {
        std::vector<ParsedLyricLine> lines;
        const std::size_t n = 1 + next(40);
        // Starts only grow or repeat, while source indexes may jump about, so time order and
        // source order can disagree.
        std::uint32_t start = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Runs of lines at one time, small steps inside the cluster and close-repeat
            // windows, and long gaps.
            const std::uint32_t step = next(4) == 0 ? 0 : next(3) == 0 ? 1 + next(160) : next(3000);
            start += step;
            // A quarter of the lines get an index from 0 to 59 regardless of position. The rest
            // stay at their position, half of them pushed up by at most 0.004, to give near ties.
            const double index = next(4) == 0   ? static_cast<double>(next(60))
                                 : next(2) == 0 ? static_cast<double>(i) + 0.001 * next(5)
                                                : static_cast<double>(i);
            auto l = marked(parsed(start, texts[next(9)], index),
                            next(6) == 0   ? LinePrefixKind::Translation
                            : next(6) == 0 ? LinePrefixKind::Roman
                                           : LinePrefixKind::None);
            // A translation or romanisation becomes a candidate line of its own, so one parsed
            // line can fill several slots.
            if (next(8) == 0) l.translation = texts[next(9)];
            if (next(10) == 0) l.roman = "romaji";
            if (next(12) == 0) l.text = "";
            lines.push_back(std::move(l));
        }
        // The round number goes into the failure message and, with the fixed seed, leads back to
        // the failing text.
        expect_plain_choice(std::move(lines), "round " + std::to_string(round));
    }
}

}  // namespace
}  // namespace tavro::lyrics
