// Track roles: the scores, the three ways of choosing the main track, and the roles that follow.
#include <algorithm>

#include <gtest/gtest.h>

#include "lyric_track_builder.h"
#include "music/lyrics/track_roles.h"

namespace tavro::lyrics {
namespace {

using testing::track_line;
using testing::track_of;
using testing::with_role;
using testing::with_words;

// Holds the tracks after their roles are set together with the choice that set them, so a test can
// compare both.
struct Decided {
    std::vector<LyricTrack> tracks;
    MainTrackChoice choice;
};

Decided decide(std::vector<LyricTrack> tracks) {
    // The tracks move into the result before the context is built, so the context, the scores and
    // the assignment all index the same vector.
    Decided d{std::move(tracks), {}};
    const TrackRoleContext context(d.tracks);
    // The scores are computed once and handed to both later steps. The choice must come before the
    // assignment, which takes it as input.
    const auto scores = main_role_scores(context);
    d.choice = choose_main_track(context, scores);
    assign_track_roles(d.tracks, context, scores, d.choice);
    return d;
}

std::vector<LyricTrackRole> roles_of(const std::vector<LyricTrack>& tracks) {
    std::vector<LyricTrackRole> out;
    for (const auto& t : tracks) out.push_back(t.role);
    return out;
}

// Facts for a track of one line. The explicit role counts keep their defaults, and tests that need
// marked lines set them afterwards.
TrackRoleFacts facts(LyricScript script, double english, double romanization) {
    TrackRoleFacts f;
    f.line_count = 1;
    f.dominant_script = script;
    f.mean_english = english;
    f.mean_romanization = romanization;
    return f;
}

// Leaves same_source_native_pairs at its default, so tests using this helper vary only the score,
// the pair count and the cluster flag.
TrackPairFacts pair_facts(double score, std::size_t pairs, bool within_cluster = false) {
    TrackPairFacts p;
    p.score = score;
    p.pair_count = pairs;
    p.pair_within_cluster = within_cluster;
    return p;
}

TEST(SecondaryRoleScores, ALatinMainWithAHanTrackInOneCluster) {
    // m = 0.6, plus 0.16 for differing scripts and 0.18 for a Han track under a non-Han main.
    const auto r =
        secondary_role_scores(facts(LyricScript::Latin, 0.85, 0.0),
                              facts(LyricScript::Han, 0.0, 0.0), pair_facts(1.0, 1, true));
    EXPECT_DOUBLE_EQ(r.translation, 0.94);
    // The sum is -0.23 before clamping, and the clamp gives exactly zero, so a plain equality is
    // enough.
    EXPECT_EQ(r.romanization, 0.0);  // 0.6 - 0.55 - 0.28, clamped
}

TEST(SecondaryRoleScores, WeakEvidenceAndSourceMarkedRoles) {
    const auto main = facts(LyricScript::Han, 0.0, 0.0);
    const auto other = facts(LyricScript::Latin, 0.3, 0.5);
    // Two pairs avoid the single-pair reduction, which makes this the full score that the cases
    // below are measured against.
    const auto strong = secondary_role_scores(main, other, pair_facts(0.5, 2));
    // Both scores must lie strictly inside the range. At 0 a factor would change nothing, and at 1
    // the clamp could hide the value that the factor is applied to.
    ASSERT_GT(strong.translation, 0.0);
    ASSERT_LT(strong.translation, 1.0);
    ASSERT_GT(strong.romanization, 0.0);
    ASSERT_LT(strong.romanization, 1.0);

    // Exactly one pair, outside any shared cluster, and nothing marked: 50 % and 40 %.
    const auto weak = secondary_role_scores(main, other, pair_facts(0.5, 1));
    EXPECT_EQ(weak.translation, strong.translation * 0.5);
    EXPECT_EQ(weak.romanization, strong.romanization * 0.4);
    // The same single pair counts in full once it lies within a shared cluster.
    const auto clustered = secondary_role_scores(main, other, pair_facts(0.5, 1, true));
    EXPECT_EQ(clustered.translation, strong.translation);
    // The reduction is for exactly one pair. With zero pairs the score stays whole.
    const auto no_pairs = secondary_role_scores(main, other, pair_facts(0.5, 0));
    EXPECT_EQ(no_pairs.translation, strong.translation);

    // Marked translation lines add 0.85 to the translation score (and make it strong); a
    // majority of marked roman lines adds it to the romanisation score.
    auto marked = other;
    marked.explicit_translations = 1;
    const auto t = secondary_role_scores(main, marked, pair_facts(0.1, 1));
    // The base uses two pairs while the marked track has one. Equal romanisation scores therefore
    // show that a mark also lifts the single-pair reduction from the score that gets no bonus.
    const auto base = secondary_role_scores(main, other, pair_facts(0.1, 2));
    EXPECT_DOUBLE_EQ(t.translation, std::min(base.translation + 0.85, 1.0));
    EXPECT_EQ(t.romanization, base.romanization);
    // Now two roman marks stand against one translation mark, so the 0.85 moves to the
    // romanisation score and the translation score falls back to its base.
    marked.explicit_romans = 2;
    const auto r = secondary_role_scores(main, marked, pair_facts(0.1, 1));
    EXPECT_EQ(r.translation, base.translation);
    EXPECT_DOUBLE_EQ(r.romanization, std::min(base.romanization + 0.85, 1.0));
}

TEST(IsRomanizationTrack, OnlyLatinTracksThatReadAsRomanisation) {
    const auto romaji =
        track_of("r", {track_line(0, "kimi no na wa"), track_line(5000, "sarang hae")});
    EXPECT_TRUE(is_romanization_track(romaji));
    // Only the dominant script changes while the text stays romanised, which shows that the script
    // alone can rule a track out.
    auto relabelled = romaji;
    relabelled.dominant_script = LyricScript::Han;
    EXPECT_FALSE(is_romanization_track(relabelled));
    EXPECT_FALSE(is_romanization_track(track_of("e", {track_line(0, "I love you")})));
    // A track without lines has no text to judge and must not count as romanisation.
    EXPECT_FALSE(is_romanization_track(track_of("none", {})));
}

TEST(TrackRoles, ASingleTrackIsMainWithItsScoreOverSix) {
    const auto plain =
        decide({track_of("track:0", {track_line(0, "a", 0, 0), track_line(5000, "b", 1, 0),
                                     track_line(9000, "c", 2, 0)})});
    EXPECT_EQ(plain.tracks[0].role, LyricTrackRole::Main);
    // With no second slot the position term is a flat 1.0, no line is timed, and the track is its
    // own longest, which gives the full 3.0: 1.0 + 0 + 3.0 = 4.0.
    EXPECT_EQ(plain.tracks[0].scores->main, 4.0);
    EXPECT_EQ(plain.tracks[0].scores->translation, 0.0);
    EXPECT_DOUBLE_EQ(plain.tracks[0].confidence, 4.0 / 6);

    const std::vector<LyricWord> w = {{"a", 0, 100, std::nullopt}};
    const auto timed = decide({track_of("track:0", {with_words(track_line(0, "a", 0, 0), w),
                                                    with_words(track_line(5000, "b", 1, 0), w)})});
    // Word timing on both lines makes the timed fraction 1 and adds 1.4 to the 4.0 above. Dividing
    // 5.4 by 6 gives the 0.9 below.
    EXPECT_DOUBLE_EQ(timed.tracks[0].scores->main, 5.4);
    EXPECT_DOUBLE_EQ(timed.tracks[0].confidence, 0.9);
}

TEST(TrackRoles, KanaMainHanTranslationAndRomanisation) {
    // The kana track comes last in the vector but has slot 0, so picking the first element would
    // fail here. Its text also contains Han characters, and the kana is what separates it from the
    // translation.
    const auto d = decide({
        track_of("track:0", {track_line(0, "kimi no na wa", 0, 2)}),
        track_of("track:1", {track_line(0, "你的名字", 0, 1)}),
        track_of("track:2", {track_line(0, "君の名は", 0, 0)}),
    });
    EXPECT_EQ(d.choice.main, 2u);
    EXPECT_EQ(roles_of(d.tracks),
              (std::vector<LyricTrackRole>{LyricTrackRole::Romanization,
                                           LyricTrackRole::Translation, LyricTrackRole::Main}));
}

TEST(TrackRoles, PairPathMakesTheLatinTrackMainAndTheHanTrackItsTranslation) {
    // A Han track without kana cannot be the main track of a pair, so track 0 is the only
    // candidate. The pair holds although just one of its two lines has a counterpart.
    const auto d = decide({
        track_of("track:0",
                 {track_line(0, "Hello my love", 0, 0), track_line(10000, "Stay with me", 1, 0)}),
        track_of("track:1", {track_line(0, "你好我的爱人", 0, 1)}),
    });
    EXPECT_EQ(d.choice.main, 0u);
    EXPECT_EQ(roles_of(d.tracks),
              (std::vector<LyricTrackRole>{LyricTrackRole::Main, LyricTrackRole::Translation}));
    // A track with the translation role takes its translation score unchanged as its confidence.
    EXPECT_EQ(d.tracks[1].confidence, d.tracks[1].scores->translation);
}

TEST(TrackRoles, EqualCandidatesGoToTheFirstFound) {
    // Tracks 1 and 2 have the same text and time, so they rate equally as translations. A later
    // candidate must be strictly better to replace an earlier one, so track 1 stays.
    const auto d = decide({
        track_of("track:0", {track_line(0, "Hello my love", 0, 0)}),
        track_of("track:1", {track_line(0, "你好我的爱人", 0, 1)}),
        track_of("track:2", {track_line(0, "你好我的爱人", 0, 2)}),
    });
    EXPECT_EQ(d.choice.main, 0u);
    ASSERT_TRUE(d.choice.assignment);
    // The assignment has one entry for each track, and the losing candidate keeps Unassigned.
    EXPECT_EQ(*d.choice.assignment, (RoleAssignment{AssignedRole::Main, AssignedRole::Translation,
                                                    AssignedRole::Unassigned}));
}

TEST(TrackRoles, UnmatchedTracksAreAlternateMainOrUnknown) {
    // The tracks start 100 seconds apart, so no lines pair up and the roles rest on script and
    // line count. Track 1 has 3 of 5 lines, exactly the 60 % that still makes an alternate main.
    const auto d = decide({
        track_of("track:0",
                 {track_line(0, "one"), track_line(10000, "two"), track_line(20000, "three"),
                  track_line(30000, "four"), track_line(40000, "five")}),
        track_of("track:1", {track_line(100000, "six"), track_line(110000, "seven"),
                             track_line(120000, "eight")}),
        track_of("track:2", {track_line(200000, "九")}),
        track_of("track:3", {track_line(300000, "ten"), track_line(310000, "eleven")}),
    });
    EXPECT_EQ(roles_of(d.tracks),
              (std::vector<LyricTrackRole>{LyricTrackRole::Main, LyricTrackRole::AlternateMain,
                                           LyricTrackRole::Unknown, LyricTrackRole::Unknown}));
    // An alternate main is rated on the same scale as a main track, its main score over six,
    // clamped to the range 0 to 1.
    EXPECT_DOUBLE_EQ(d.tracks[1].confidence, std::clamp(d.tracks[1].scores->main / 6, 0.0, 1.0));
    EXPECT_EQ(d.tracks[2].confidence, 0.25);  // another script
    EXPECT_EQ(d.tracks[3].confidence, 0.25);  // 2 lines are below 60 % of 5
}

TEST(TrackRoles, AWeakMatchBelowTheRoleThresholdIsSecondary) {
    // Both tracks are Latin, so no bonus for differing scripts applies, and one line stands
    // against four.
    const auto d = decide({
        track_of("track:0",
                 {track_line(0, "I love you"), track_line(10000, "you love me"),
                  track_line(20000, "we are in love"), track_line(30000, "and that is all")}),
        track_of("track:1", {track_line(0, "I want you")}),
    });
    EXPECT_EQ(roles_of(d.tracks),
              (std::vector<LyricTrackRole>{LyricTrackRole::Main, LyricTrackRole::Secondary}));
    const auto& s = *d.tracks[1].scores;
    // Both scores must be under 0.58, or the track would qualify for a named role and the fallback
    // would not be tested.
    EXPECT_LT(s.translation, 0.58);
    EXPECT_LT(s.romanization, 0.58);
    // The fallback keeps 70 % of the better score, so a secondary track stays below 0.7 x 0.58 =
    // 0.406.
    EXPECT_DOUBLE_EQ(d.tracks[1].confidence, 0.7 * std::max(s.translation, s.romanization));
}

TEST(TrackRoles, MarkedTranslationLinesCostTheMainScoreFour) {
    auto lines = std::vector<LyricTrackLine>{track_line(0, "a", 0, 0), track_line(5000, "b", 1, 0)};
    const auto plain = decide({track_of("track:0", lines)});
    // Marking one of the two lines is enough for the whole deduction: the score goes from 4.0 to
    // 0.0.
    lines[1] = with_role(lines[1], LyricExplicitRole::Translation);
    const auto marked = decide({track_of("track:0", lines)});
    EXPECT_DOUBLE_EQ(marked.tracks[0].scores->main, plain.tracks[0].scores->main - 4.0);
}

TEST(TrackRoles, ParserMadeLinesOfTheSameSourceLinesSupportTheMainScore) {
    // Builds the same two tracks each time and changes only the role source and the time offset.
    // Subtracting two results for track 0 leaves just the part that depends on the source.
    const auto score_with = [](LyricRoleSource source, std::uint32_t offset) {
        const std::vector<LyricTrack> tracks = {
            track_of("track:0", {track_line(0, "hello", 0, 0), track_line(5000, "world", 1, 0)}),
            track_of("track:1", {with_role(track_line(offset, "你好", 0, 1),
                                           LyricExplicitRole::Translation, source),
                                 with_role(track_line(5000 + offset, "世界", 1, 1),
                                           LyricExplicitRole::Translation, source)}),
        };
        const TrackRoleContext context(tracks);
        return main_role_score(context, 0);
    };
    // Both pairs join lines of one source line: 3.2 x 2 / 2, capped at 2.0.
    EXPECT_NEAR(
        score_with(LyricRoleSource::ParserNative, 0) - score_with(LyricRoleSource::Explicit, 0),
        2.0, 1e-12);
    // 1.2 s later the source indices are 1.2 and 6.2: other source lines, no support.
    EXPECT_EQ(score_with(LyricRoleSource::ParserNative, 1200),
              score_with(LyricRoleSource::Explicit, 1200));
}

// The main score exactly as stated: every other track matched, every sum taken in full.
double literal_main_role_score(const TrackRoleContext& c, std::size_t n) {
    const auto& m = c.matrix();
    const auto& t = c.facts(n);
    // Romanisation evidence for a partner needs 0.35, a stricter limit than the 0.28 used for the
    // track's own penalty at the end.
    const auto latin_roman = [&](std::size_t u) {
        const auto& f = c.facts(u);
        return f.is_latin() && f.line_count > 0 && f.mean_romanization >= 0.35;
    };
    // Earlier slots score higher: a mean slot of 0 earns 1.2, and 1 out of a maximum of 2 earns
    // 0.6. When the maximum is 0 the flat 1.0 avoids a division by zero.
    double s =
        (c.max_slot() > 0 ? 1.2 * (1 - t.mean_slot / static_cast<double>(c.max_slot())) : 1.0) +
        1.4 * t.timed_fraction +
        3.0 * static_cast<double>(t.line_count) / static_cast<double>(c.max_lines());
    // The deduction is taken once, however many lines are marked.
    if (t.has_explicit_roles()) s -= 4.0;
    bool roman_partner = false, kana_partner = false, any_roman = false, any_kana = false;
    bool close_non_latin = false;
    double secondary = 0.0, same = 0.0;
    for (std::size_t u = 0; u < c.size(); ++u) {
        // These two flags are set before the track itself is skipped, so its own kana or romanised
        // text counts. Moved below the skip, they would miss it.
        any_roman |= latin_roman(u);
        any_kana |= c.facts(u).has_kana_line;
        if (u == n) continue;
        const auto e = m.entry(n, u);
        roman_partner |= e.score >= 0.35 && latin_roman(u);
        kana_partner |= e.score >= 0.35 && c.facts(u).has_kana_line;
        close_non_latin |= e.score >= 0.45 && !c.facts(u).is_latin();
        // Weaker matches add nothing to either sum. The flags above need at least 0.35, so this
        // skip does not affect them.
        if (e.score < 0.28) continue;
        // Rates the other track as a companion with this one as main, and counts only the better
        // of its two possible roles.
        const auto r = secondary_role_scores(t, c.facts(u), e);
        secondary += std::max(r.translation, r.romanization);
        // Without pairs there is no share to take, and the division would be by zero.
        if (e.pair_count > 0)
            same += 3.2 * static_cast<double>(e.same_source_native_pairs) /
                    static_cast<double>(e.pair_count);
    }
    // The cap applies to the total over the other tracks, not to each one, so three full
    // companions already reach it.
    s += std::min(secondary, 3.0);
    s += std::min(same, 2.0);
    if (roman_partner && !t.is_latin()) s += 3.2;
    // A romanised track and a kana track anywhere in the set are enough, even if neither matches
    // this track.
    if ((roman_partner && kana_partner) || (any_roman && any_kana)) {
        // Slot 0 gains 1.8 x 1.2 = 2.16, while a mean slot of 2 loses 1.44.
        s += 1.8 * (1.2 - t.mean_slot);
        if (t.has_kana_line) {
            s += 4.8;
        } else if (t.is_han()) {
            // Beside kana and romanised tracks, Han text without kana is treated as a likely
            // translation. It loses more when its lines sit late in the source, and the return
            // skips the Latin penalty below.
            s -= 5.2;
            if (t.mean_source_index > 1.15) s -= 1.2;
            return s;
        }
    }
    // A Latin track that reads more like romanisation than English is pushed down, but only when a
    // non-Latin track matches it at 0.45 or better. The line count keeps an empty track out.
    if (t.is_latin() && t.line_count > 0 && t.mean_english < 0.28 && t.mean_romanization >= 0.28 &&
        close_non_latin)
        s -= 4.2;
    return s;
}

// The kana path exactly as stated: every triple, kana tracks outermost, the first best kept.
std::optional<MainTrackChoice> literal_kana_path(const TrackRoleContext& c) {
    const auto& m = c.matrix();
    std::optional<MainTrackChoice> best;
    // Has meaning only once best is set. The comparison below tests best first, so the first valid
    // triple is taken whatever its value.
    double best_v = 0;
    for (std::size_t k : kana_track_indices(c)) {
        for (std::size_t t : han_track_indices(c)) {
            if (t == k || m.score(k, t) < 0.42) continue;
            for (std::size_t r : romanization_track_indices(c)) {
                // The romanisation has to match the kana track. Its match with the translation is
                // not asked for.
                if (r == k || r == t || m.score(k, r) < 0.42) continue;
                const auto& fk = c.facts(k);
                const auto& fr = c.facts(r);
                double v = m.score(k, r) + m.score(k, t);
                // Three kana lines against four romanised ones add 0.75, and a longer kana track
                // adds no more than 1. The lower bound of one keeps an empty track from dividing
                // by zero.
                v += std::min(static_cast<double>(fk.line_count) /
                                  static_cast<double>(std::max<std::size_t>(fr.line_count, 1)),
                              1.0);
                v += 0.4 * fk.timed_fraction;
                // Roman marks must outnumber translation marks. A tie, including no marks at all,
                // earns nothing.
                if (fr.explicit_translations < fr.explicit_romans) v += 0.35;
                // Equal values keep the earlier triple, so the nesting order of the three loops
                // decides ties and must not be changed.
                if (best && !(v > best_v)) continue;
                best_v = v;
                RoleAssignment a(c.size(), AssignedRole::Unassigned);
                a[k] = AssignedRole::Main;
                a[t] = AssignedRole::Translation;
                a[r] = AssignedRole::Romanization;
                best = MainTrackChoice{k, std::move(a)};
            }
        }
    }
    return best;
}

// The pair path exactly as stated.
std::optional<MainTrackChoice> literal_pair_path(const TrackRoleContext& c) {
    const auto& m = c.matrix();
    std::optional<MainTrackChoice> best;
    double best_v = 0;
    for (std::size_t a = 0; a < c.size(); ++a) {
        const auto& fa = c.facts(a);
        // Han text without kana can only be the translation in a pair, never its main track.
        if (fa.is_han() && !fa.has_kana_line) continue;
        bool kana_partner = false;
        for (std::size_t x = 0; x < c.size(); ++x)
            kana_partner |= x != a && m.score(a, x) >= 0.4 && c.facts(x).has_kana_line;
        // A romanised track is left out only when a kana track matches it at 0.4 or better.
        // Without one it may still become the main track.
        if (kana_partner && is_romanization_track(c.tracks()[a])) continue;
        for (std::size_t u : han_track_indices(c)) {
            if (u == a || m.score(a, u) < 0.42) continue;
            const auto& fu = c.facts(u);
            double v = m.score(a, u);
            v += std::min(static_cast<double>(fa.line_count) /
                              static_cast<double>(std::max<std::size_t>(fu.line_count, 1)),
                          1.0);
            v += 0.35 * fa.timed_fraction;
            // A tie counts for the translation here, unlike in the kana path. The check for marks
            // is needed because 0 >= 0 would otherwise reward an unmarked track.
            if (fu.has_explicit_roles() && fu.explicit_translations >= fu.explicit_romans) v += 0.2;
            if (best && !(v > best_v)) continue;
            best_v = v;
            RoleAssignment r(c.size(), AssignedRole::Unassigned);
            r[a] = AssignedRole::Main;
            r[u] = AssignedRole::Translation;
            best = MainTrackChoice{a, std::move(r)};
        }
    }
    return best;
}

TEST(TrackRoles, MainScoresAndPathsAgreeWithEveryCandidateTriedInTurn) {
    // The fixed seed repeats the same rounds on each run. Every draw moves the sequence on, so
    // adding or reordering one changes what follows.
    std::uint32_t seed = 7;
    const auto next = [&](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the upper ones are used.
        return (seed >> 8) % n;
    };
    // Mixes kana with Han, kana alone, Han alone, romanised text and English. The draw below uses
    // the array length of 7 directly, so both must change together.
    const char* texts[] = {"君の名は",      "きみのな",   "你的名字",  "名字",
                           "kimi no na wa", "sarang hae", "I love you"};
    const std::vector<LyricWord> w = {{"x", 0, 1, std::nullopt}};
    int kana_choices = 0, pair_choices = 0;
    for (int round = 0; round < 600; ++round) {
        // The later rounds spread the tracks apart in time, many beyond matching each other,
        // and open them in time order, as a document does.
        const bool spread = round >= 300;
        std::vector<LyricTrack> tracks;
        const std::size_t count = 3 + next(12);
        for (std::size_t i = 0; i < count; ++i) {
            std::vector<LyricTrackLine> lines;
            const char* text = texts[next(7)];
            // Early rounds start tracks at 0 or 5000 ms so that many match. Spread rounds start
            // them in 700 ms steps up to 27300 ms.
            std::uint32_t at = spread ? next(40) * 700 : next(2) * 5000;
            for (std::size_t n = 1 + next(3); n > 0; --n, at += 5000 + next(2) * 900) {
                auto l = track_line(at, text, at / 5000, next(3));
                if (next(3) == 0) l = with_words(l, w);
                if (next(8) == 0) l = with_role(l, LyricExplicitRole::Roman);
                if (next(4) == 0) l.role_source = LyricRoleSource::ParserNative;
                lines.push_back(l);
            }
            tracks.push_back(track_of("track:" + std::to_string(i), lines));
        }
        if (spread) {
            // A stable sort keeps tracks with equal starts in the order they were made. Each has
            // at least one line, so front() is valid.
            std::stable_sort(tracks.begin(), tracks.end(), [](const auto& a, const auto& b) {
                return a.lines.front().start_ms < b.lines.front().start_ms;
            });
        }
        const TrackRoleContext context(tracks);
        const auto scores = main_role_scores(context);
        for (std::size_t i = 0; i < tracks.size(); ++i)
            EXPECT_EQ(scores[i], literal_main_role_score(context, i)) << round << " " << i;
        const auto choice = choose_main_track(context, scores);
        // The kana path takes precedence, and the pair path is consulted only when no triple
        // exists.
        if (const auto expected = literal_kana_path(context)) {
            ++kana_choices;
            EXPECT_EQ(choice.main, expected->main) << round;
            EXPECT_EQ(choice.assignment, expected->assignment) << round;
        } else if (const auto pair = literal_pair_path(context)) {
            ++pair_choices;
            EXPECT_EQ(choice.main, pair->main) << round;
            EXPECT_EQ(choice.assignment, pair->assignment) << round;
        } else {
            // With neither path the assignment must be empty. Which track wins on scores is not
            // checked here.
            EXPECT_FALSE(choice.assignment) << round;
        }
    }
    // The rounds do reach both paths.
    EXPECT_GT(kana_choices, 30);
    EXPECT_GT(pair_choices, 30);
}

}  // namespace
}  // namespace tavro::lyrics
