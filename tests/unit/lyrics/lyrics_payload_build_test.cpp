// The whole payload for a lyrics text: document, semantic lines and display lines.
#include <gtest/gtest.h>

#include "base/json_writer.h"
#include "music/lyrics/lyrics_engine.h"
#include "music/lyrics/semantic_lines.h"

namespace tavro::lyrics {
namespace {

// The display lines the payload writes.
std::vector<DisplayLyricLine> display_lines_of(const LyricsPayload& p) {
    // Display lines are derived from the semantic lines on every call and not read from the
    // payload, so a test that calls this twice gets two separate vectors with equal contents.
    return build_display_lines(p.semantic_lines);
}

// Roles come out in track order, so one vector comparison checks the number of tracks and their
// order together.
std::vector<LyricTrackRole> roles_of(const LyricDocument& d) {
    std::vector<LyricTrackRole> out;
    for (const auto& t : d.tracks) out.push_back(t.role);
    return out;
}

TEST(LyricsPayloadBuild, AnEnglishLineWithAChineseTranslationUnderOneTag) {
    // Both lines carry the same time, which makes them two tracks of one line rather than two
    // lines of one track. The CRLF endings are there because raw_lyrics must keep the input byte
    // for byte.
    const std::string raw = "[00:01.00]Hello\r\n[00:01.00]你好\r\n";
    const auto p = build_lyrics_payload(raw);
    EXPECT_EQ(p.raw_lyrics, raw);
    // An ASSERT, because the next line dereferences the optional document.
    ASSERT_TRUE(p.document);
    const auto& d = *p.document;
    ASSERT_EQ(d.tracks.size(), 2u);
    EXPECT_EQ(d.display_track_id, "track:0");
    EXPECT_EQ(roles_of(d),
              (std::vector<LyricTrackRole>{LyricTrackRole::Main, LyricTrackRole::Translation}));
    EXPECT_EQ(d.tracks[0].dominant_script, LyricScript::Latin);
    EXPECT_EQ(d.tracks[1].dominant_script, LyricScript::Han);
    ASSERT_EQ(d.tracks[0].attachments.size(), 1u);
    // An attachment names its track by id and repeats that track's role and confidence, so these
    // values must stay equal to those of tracks[1].
    const auto& a = d.tracks[0].attachments[0];
    EXPECT_EQ(a.track_id, "track:1");
    EXPECT_EQ(a.role, LyricTrackRole::Translation);
    EXPECT_EQ(a.confidence, d.tracks[1].confidence);
    EXPECT_DOUBLE_EQ(a.confidence, 0.94);
    EXPECT_EQ(a.line_match_ratio, 1.0);
    EXPECT_TRUE(d.issues.empty());
    // Both text lines are counted, although they share one time: the total is 2, not 1.
    EXPECT_EQ(d.metadata.total_lines, 2u);

    // The text gives no end time. The expected end lies 5000 ms after the start: 1000 + 5000 =
    // 6000. No romanisation was found, so its key is left out here.
    EXPECT_EQ(to_json_text(p.semantic_lines),
              R"([{"startMs":1000,"endMs":6000,"mainText":"Hello","translationText":"你好",)"
              R"("confidence":"heuristic"}])");
    // The display form counts in seconds, so 1000 ms becomes 1 and 6000 ms becomes 6. Unlike the
    // semantic form it writes the missing romanisation as an empty string.
    EXPECT_EQ(to_json_text(display_lines_of(p)),
              R"([{"time":1,"endTime":6,"text":"Hello","translation":"你好","romaji":""}])");
}

TEST(LyricsPayloadBuild, KanaLinesWithAHanTranslationAndRomaji) {
    // Three lines share each time, one per track. Kana marks the original, so the Han line becomes
    // the translation and the Latin line the romanisation.
    const auto p = build_lyrics_payload(
        "[00:01.00]君の名は\n[00:01.00]你的名字\n[00:01.00]kimi no na wa\n"
        "[00:05.00]夢を見た\n[00:05.00]我做了一个梦\n[00:05.00]yume wo mita\n");
    ASSERT_TRUE(p.document);
    EXPECT_EQ(roles_of(*p.document),
              (std::vector<LyricTrackRole>{LyricTrackRole::Main, LyricTrackRole::Translation,
                                           LyricTrackRole::Romanization}));
    EXPECT_EQ(p.document->tracks[0].attachments.size(), 2u);
    ASSERT_EQ(display_lines_of(p).size(), 2u);
    // The first line ends at 6 s although the second begins at 5 s: the end is not cut back to the
    // next start here.
    EXPECT_EQ(to_json_text(display_lines_of(p)[0]),
              R"({"time":1,"endTime":6,"text":"君の名は","translation":"你的名字",)"
              R"("romaji":"kimi no na wa"})");
    EXPECT_EQ(display_lines_of(p)[1].text, "夢を見た");
    EXPECT_EQ(display_lines_of(p)[1].romaji, "yume wo mita");
}

TEST(LyricsPayloadBuild, AStrayLineRaisesTheUnattachedIssue) {
    // The Chinese line has a partner at just one of the five times, 1/5 = 0.2. The document then
    // reports an issue instead of an attachment, which keeps a chance match from being taken for a
    // translation.
    const auto p = build_lyrics_payload(
        "[00:01.00]Hello\n[00:01.00]你好\n[00:10.00]a\n[00:20.00]b\n[00:30.00]c\n[00:40.00]d\n");
    ASSERT_TRUE(p.document);
    EXPECT_EQ(to_json_text(p.document->issues),
              R"([{"code":"lyrics.unattached_tracks","message":"Detected multiple lyric tracks )"
              R"(but could not confidently attach any secondary track to the display main )"
              R"(track.","severity":"warning"}])");
    // Unattached, the line still reaches the views: as an orphan of the first line's cluster.
    ASSERT_EQ(display_lines_of(p).size(), 5u);
    EXPECT_EQ(display_lines_of(p)[0].translation, "你好");
}

TEST(LyricsPayloadBuild, TextsWithoutLyricsGiveNoDocument) {
    // Three ways to have no lyrics: no text at all, text without times, and a metadata tag without
    // a line. Each keeps its raw text and gives neither a document nor lines.
    for (const char* raw : {"", "just some words\nwithout times\n", "[ti:Title]\n"}) {
        const auto p = build_lyrics_payload(raw);
        EXPECT_EQ(p.raw_lyrics, raw);
        EXPECT_FALSE(p.document) << raw;
        EXPECT_TRUE(p.semantic_lines.empty()) << raw;
        EXPECT_TRUE(display_lines_of(p).empty()) << raw;
    }
    // The document key is left out when there is none, while both line lists are still written as
    // empty arrays.
    EXPECT_EQ(to_json_text(build_lyrics_payload("")),
              R"({"rawLyrics":"","semanticLines":[],"displayLines":[]})");
}

TEST(LyricsPayloadBuild, WordTimedLinesCarryTheirWordsThrough) {
    // The line header holds start and duration, and so does the group before each word. The second
    // word runs from 1400 for 500 ms and ends at 1900, which is also the line's end, 1000 + 900.
    const auto p = build_lyrics_payload("[1000,900](1000,400,0)Hel(1400,500,0)lo\n");
    const auto display = display_lines_of(p);
    ASSERT_EQ(display.size(), 1u);
    const auto& d = display[0];
    // The line's text is its words joined without a separator: "Hel" and "lo" give "Hello".
    EXPECT_EQ(d.text, "Hello");
    ASSERT_TRUE(d.words);
    ASSERT_EQ(d.words->size(), 2u);
    EXPECT_EQ((*d.words)[1].text, "lo");
    // Word starts count from the beginning of the song, not of the line: 1400 ms is 1.4 s, not 0.4
    // s.
    EXPECT_EQ((*d.words)[1].start, 1.4);
    EXPECT_EQ(p.document->tracks[0].timing_mode, LyricTimingMode::Word);
    EXPECT_EQ(p.document->tracks[0].source_format, LyricTrackSourceFormat::Yrc);
}

}  // namespace
}  // namespace tavro::lyrics
