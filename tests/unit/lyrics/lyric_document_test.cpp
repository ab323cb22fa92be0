// Document assembly: flattening, clusters, slots, attachments, the issue and the metadata.
#include <algorithm>

#include <gtest/gtest.h>

#include "lyric_track_builder.h"
#include "music/lyrics/lyric_document.h"

namespace tavro::lyrics {
namespace {

using testing::parsed;

// Each track as "id: line id@cluster/slot, ...".
std::vector<std::string> layout(const LyricDocument& d) {
    std::vector<std::string> out;
    for (const auto& t : d.tracks) {
        std::string s = t.id + ":";
        for (const auto& l : t.lines) {
            // A missing index shows up as 99 in the mismatch instead of an empty optional being
            // read.
            s += " " + l.id.str() + "@" + std::to_string(l.cluster_index.value_or(99)) + "/" +
                 std::to_string(l.slot_index.value_or(99));
        }
        out.push_back(s);
    }
    return out;
}

using Layout = std::vector<std::string>;

TEST(LyricDocument, NothingToBuildGivesNoDocument) {
    EXPECT_FALSE(build_lyric_document({}));
    // Each source of a line is blank here: the text, the translation and the words with their
    // romanisation. The ideographic space in the translation must count as blank too.
    auto blank = parsed(0, "", 0);
    blank.translation = " \u3000";
    blank.words = std::vector<LyricWord>{{"", 0, 10, "  "}};
    EXPECT_FALSE(build_lyric_document({blank}));
}

TEST(LyricDocument, OnePlainLine) {
    const auto d = build_lyric_document({parsed(1000, "Hello", 0)});
    ASSERT_TRUE(d);
    // The number in the line id is the position in the input, and the suffix tells which field the
    // line came from.
    EXPECT_EQ(layout(*d), (Layout{"track:0: parsed:0:main@0/0"}));
    EXPECT_EQ(d->tracks[0].role, LyricTrackRole::Main);
    EXPECT_EQ(d->display_track_id, "track:0");
    EXPECT_TRUE(d->issues.empty());
    EXPECT_EQ(d->metadata.total_lines, 1u);
    EXPECT_EQ(d->metadata.source_formats, std::vector<LyricSourceFormat>{LyricSourceFormat::Lrc});
    EXPECT_EQ(d->confidence, d->tracks[0].confidence);
    const auto& l = d->tracks[0].lines[0];
    // Without a prefix mark the role is a guess from the track, so the source is Heuristic and the
    // explicit role stays empty.
    EXPECT_EQ(l.role_source, LyricRoleSource::Heuristic);
    EXPECT_FALSE(l.explicit_role);
    EXPECT_EQ(l.end_ms, 4000u);
}

TEST(LyricDocument, ALineWithTranslationAndRomanisationMakesThreeTracks) {
    auto line = parsed(5000, "君の名は", 3);
    line.translation = "  你的名字 ";
    line.roman = "kimi no na wa";
    // The mark applies to the line's own text. The translation keeps its own role, and its source
    // is ParserNative because the field, not a prefix, gave it.
    line.prefix_kind = LinePrefixKind::Roman;
    const auto d = build_lyric_document({line});
    ASSERT_TRUE(d);
    // The ids say 0, the input position, although the source index is 3. The three lines share one
    // start, so they fall into one cluster at slots 0 to 2 and each needs its own track.
    EXPECT_EQ(layout(*d), (Layout{"track:0: parsed:0:main@0/0", "track:1: parsed:0:translation@0/1",
                                  "track:2: parsed:0:roman@0/2"}));
    const auto& main = d->tracks[0].lines[0];
    const auto& tr = d->tracks[1].lines[0];
    const auto& ro = d->tracks[2].lines[0];
    EXPECT_EQ(main.source_index, 3);
    // The added fractions keep the derived lines behind their main line and ahead of the next
    // whole source index. Writing the sum repeats the rounding, so exact equality holds.
    EXPECT_EQ(tr.source_index, 3 + 0.1);
    EXPECT_EQ(ro.source_index, 3 + 0.2);
    EXPECT_EQ(main.explicit_role, LyricExplicitRole::Roman);
    EXPECT_EQ(main.role_source, LyricRoleSource::Explicit);
    EXPECT_EQ(tr.text, "你的名字");
    EXPECT_EQ(tr.explicit_role, LyricExplicitRole::Translation);
    EXPECT_EQ(tr.role_source, LyricRoleSource::ParserNative);
    EXPECT_EQ(ro.explicit_role, LyricExplicitRole::Roman);
    EXPECT_EQ(tr.script_profile.han_count, 4u);
}

TEST(LyricDocument, RomanisationOnTheWordsBecomesARomanisationLine) {
    auto line = parsed(0, "かみ", 0, LyricSourceFormat::Yrc);
    // The third word's romanisation is blank, so it yields no word in the new line: two words
    // remain, and their texts join to "kami" without a space.
    line.words =
        std::vector<LyricWord>{{"か", 0, 300, "ka"}, {"み", 300, 600, "mi"}, {"!", 600, 700, " "}};
    const auto d = build_lyric_document({line});
    ASSERT_TRUE(d);
    ASSERT_EQ(d->tracks.size(), 2u);
    const auto& ro = d->tracks[1].lines[0];
    EXPECT_EQ(ro.id, "parsed:0:roman");
    EXPECT_EQ(ro.text, "kami");
    ASSERT_TRUE(ro.words);
    EXPECT_EQ(ro.words->size(), 2u);
    EXPECT_EQ((*ro.words)[1].text, "mi");
    EXPECT_EQ((*ro.words)[1].start_ms, 300u);
    // What was romanisation is now the word's text, with its timing kept, so the field itself is
    // left empty.
    EXPECT_FALSE((*ro.words)[1].roman_text);
    EXPECT_EQ(d->tracks[0].timing_mode, LyricTimingMode::Word);
    EXPECT_EQ(d->tracks[0].lines[0].words->at(0).roman_text, "ka");  // kept on the main words
}

TEST(LyricDocument, ClustersByStartScriptAndTolerance) {
    // In the two cases with a neighbour, the outer lines are 60 ms apart, which cuts the tolerance
    // to 15 ms. The line at 1016 is 16 ms after 1000 and stays apart; the one at 1015 is exactly
    // 15 ms after and joins.
    const struct {
        const char* name;
        std::vector<ParsedLyricLine> lines;
        std::vector<std::uint64_t> clusters;  // of the sorted lines
    } cases[] = {
        {"two Latin lines 20 ms apart stay apart",
         {parsed(1000, "hello", 0), parsed(1020, "there", 1)},
         {0, 1}},
        {"a Han line 20 ms after a Latin one joins it",
         {parsed(1000, "hello", 0), parsed(1020, "你好", 1)},
         {0, 0}},
        {"a fourth line at the same start opens a cluster",
         {parsed(0, "a", 0), parsed(0, "b", 1), parsed(0, "c", 2), parsed(0, "d", 3)},
         {0, 0, 0, 1}},
        {"a neighbour 60 ms away cuts the tolerance to 15 ms",
         {parsed(956, "x", 0), parsed(1000, "hello", 1), parsed(1016, "你好", 2)},
         {0, 1, 2}},
        {"within 15 ms the Han line still joins",
         {parsed(955, "x", 0), parsed(1000, "hello", 1), parsed(1015, "你好", 2)},
         {0, 1, 1}},
        {"a kana line joins a cluster without kana, a second one does not",
         {parsed(0, "你好", 0), parsed(10, "こんにちは", 1), parsed(20, "さようなら", 2)},
         {0, 0, 1}},
        {"text of no script joins", {parsed(0, "hello", 0), parsed(10, "123", 1)}, {0, 0}},
    };
    for (const auto& c : cases) {
        const auto d = build_lyric_document(c.lines);
        ASSERT_TRUE(d) << c.name;
        // The lines are spread over tracks, so pairs of source index and cluster are collected and
        // sorted to bring the clusters back into the order of the expected list.
        std::vector<std::pair<double, std::uint64_t>> got;
        for (const auto& t : d->tracks) {
            for (const auto& l : t.lines) got.emplace_back(l.source_index, *l.cluster_index);
        }
        std::sort(got.begin(), got.end());
        std::vector<std::uint64_t> clusters;
        for (const auto& g : got) clusters.push_back(g.second);
        EXPECT_EQ(clusters, c.clusters) << c.name;
    }
}

TEST(LyricDocument, MarkedLinesJoinTheirClusterAndTrack) {
    std::vector<ParsedLyricLine> lines;
    for (std::uint32_t i = 0; i < 3; ++i) {
        lines.push_back(parsed(i * 5000, "line " + std::to_string(i), 2 * i));
        auto t = parsed(i * 5000 + 30, "another line", 2 * i + 1);
        t.prefix_kind = LinePrefixKind::Translation;
        lines.push_back(t);
    }
    const auto d = build_lyric_document(lines);
    ASSERT_TRUE(d);
    EXPECT_EQ(layout(*d),
              (Layout{"track:0: parsed:0:main@0/0 parsed:2:main@1/0 parsed:4:main@2/0",
                      "track:1: parsed:1:main@0/1 parsed:3:main@1/1 parsed:5:main@2/1"}));
}

TEST(LyricDocument, TranslationsAttachAndUnrelatedTracksRaiseTheIssue) {
    // Both Latin lines have a Han line at the same start, so the second track pairs completely and
    // the match ratio is 1.0.
    const auto attached =
        build_lyric_document({parsed(1000, "Hello", 0), parsed(1000, "你好", 1),
                              parsed(8000, "Goodbye", 2), parsed(8000, "再见", 3)});
    ASSERT_TRUE(attached);
    ASSERT_EQ(attached->tracks.size(), 2u);
    const auto& a = attached->tracks[0].attachments;
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].track_id, "track:1");
    EXPECT_EQ(a[0].role, LyricTrackRole::Translation);
    EXPECT_EQ(a[0].confidence, attached->tracks[1].confidence);
    EXPECT_EQ(a[0].line_match_ratio, 1.0);
    EXPECT_TRUE(attached->tracks[1].attachments.empty());
    EXPECT_TRUE(attached->issues.empty());
    // The document's confidence is the mean over the main track and the attached one; with a
    // single track it is that track's own.
    EXPECT_DOUBLE_EQ(attached->confidence,
                     (attached->tracks[0].confidence + attached->tracks[1].confidence) / 2);

    // A stray Han line beside five Latin ones matches too little to be attached.
    std::vector<ParsedLyricLine> stray = {parsed(1000, "Hello", 0), parsed(1000, "你好", 1)};
    // Four more Latin lines make five in the main track, of which one has a Han partner, a share
    // of 0.2. The lone track is therefore left with the role Unknown and reported in a single
    // issue.
    for (std::uint32_t i = 1; i < 5; ++i)
        stray.push_back(parsed(i * 10000, "line " + std::to_string(i), 1 + i));
    const auto lone = build_lyric_document(stray);
    ASSERT_TRUE(lone);
    ASSERT_EQ(lone->tracks.size(), 2u);
    EXPECT_EQ(lone->tracks[1].role, LyricTrackRole::Unknown);
    ASSERT_EQ(lone->issues.size(), 1u);
    EXPECT_EQ(lone->issues[0].code, "lyrics.unattached_tracks");
    EXPECT_EQ(lone->issues[0].severity, "warning");
}

TEST(LyricDocument, TrackSummariesFollowTheirLines) {
    // One line with words is enough to give the whole track word timing. The other two lines come
    // in as plain Lrc, so the track's format is Mixed while the metadata lists both formats.
    auto a = parsed(0, "hello", 0, LyricSourceFormat::EnhancedLrc);
    a.words = std::vector<LyricWord>{{"hello", 0, 500, std::nullopt}};
    const auto d = build_lyric_document({a, parsed(5000, "world", 1), parsed(9000, "again", 2)});
    ASSERT_TRUE(d);
    ASSERT_EQ(d->tracks.size(), 1u);
    EXPECT_EQ(d->tracks[0].source_format, LyricTrackSourceFormat::Mixed);
    EXPECT_EQ(d->tracks[0].timing_mode, LyricTimingMode::Word);
    EXPECT_EQ(d->tracks[0].dominant_script, LyricScript::Latin);
    EXPECT_EQ(
        d->metadata.source_formats,
        (std::vector<LyricSourceFormat>{LyricSourceFormat::EnhancedLrc, LyricSourceFormat::Lrc}));
}

TEST(OrderSourceFormats, FollowsTheMemberNames) {
    // The casts run from 6 down to 0, so the seven formats appear in reverse of their declared
    // order, and the extra copy of the first line adds a duplicate. The result must list each
    // format once, ordered by name whatever the numeric values are.
    std::vector<LyricTrackLine> lines(7);
    for (std::size_t i = 0; i < 7; ++i)
        lines[i].source_format = static_cast<LyricSourceFormat>(6 - i);
    lines.push_back(lines[0]);
    using F = LyricSourceFormat;
    EXPECT_EQ(order_source_formats(lines),
              (std::vector<F>{F::EnhancedLrc, F::Eslrc, F::Lrc, F::Lys, F::Qrc, F::Ttml, F::Yrc}));
}

TEST(LyricDocument, LinesAtOneTimeMakeOneTrackEach) {
    std::vector<ParsedLyricLine> lines;
    // A cluster takes three lines of one start, so these split into 0 to 2, 3 to 5 and 6 alone:
    // the last line is in cluster 2, and its slot starts again at 0. Their equal starts keep the
    // later clusters from continuing the earlier tracks, which gives seven tracks.
    for (int i = 0; i < 7; ++i) lines.push_back(parsed(0, "line " + std::to_string(i), i));
    const auto d = build_lyric_document(lines);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->tracks.size(), 7u);
    EXPECT_EQ(d->metadata.total_lines, 7u);
    EXPECT_EQ(d->tracks[6].lines[0].cluster_index, 2u);
    EXPECT_EQ(d->tracks[6].lines[0].slot_index, 0u);
}

}  // namespace
}  // namespace tavro::lyrics
