// The payload's JSON: key order, absent optional fields left out, non-finite floats as null.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "music/lyrics/lyrics_payload.h"

namespace tavro::lyrics {
namespace {

// A line with its optional fields left unset. Tests write it as it is to see those keys missing,
// or fill in the fields to see them appear.
LyricTrackLine plain_track_line() {
    LyricTrackLine l;
    // The id is kept as a number and a kind; the writer composes the text "parsed:0:main" from
    // them.
    l.id = {0, TrackLineKind::Main};
    l.start_ms = 1000;
    l.end_ms = 2000;
    l.text = "Hi";
    // A fraction that binary floating point can't hold exactly. It must still be written as 3.002,
    // without trailing digits.
    l.source_index = 3.002;
    l.script_profile = {2, 0, 0, 0, LyricScript::Latin};
    return l;
}

// The byte order mark passes into the JSON unescaped, while CR and LF become escapes. A missing
// document leaves its key out rather than writing null.
TEST(LyricsPayloadJson, WithoutADocumentHasExactlyThreeKeys) {
    LyricsPayload p;
    p.raw_lyrics = "\uFEFFx\r\n";
    EXPECT_EQ(to_json_text(p),
              "{\"rawLyrics\":\"\uFEFFx\\r\\n\",\"semanticLines\":[],"
              "\"displayLines\":[]}");
}

// The first half pins the short form, the second the full one. Key order is part of the contract
// because whole strings are compared.
TEST(LyricsPayloadJson, TrackLinesWriteOnlyWhatTheyHave) {
    EXPECT_EQ(
        to_json_text(plain_track_line()),
        R"({"id":"parsed:0:main","startMs":1000,"endMs":2000,"text":"Hi","sourceIndex":3.002,)"
        R"("sourceFormat":"lrc","scriptProfile":{"latinCount":2,"hanCount":0,"kanaCount":0,)"
        R"("hangulCount":0,"dominantScript":"latin"}})");
    // Fields are set in a different order from the one expected in the JSON: the writer fixes the
    // order, so words stand between text and sourceIndex.
    auto full = plain_track_line();
    full.words = std::vector<LyricWord>{{"Hi", 1000, 2000, "hai"}};
    full.explicit_role = LyricExplicitRole::Roman;
    full.role_source = LyricRoleSource::ParserNative;
    full.cluster_index = 4;
    // Zero is a real value here. Whether the key is written depends on the optional being set, not
    // on the number, so slotIndex 0 must appear.
    full.slot_index = 0;
    full.source_format = LyricSourceFormat::EnhancedLrc;
    EXPECT_EQ(to_json_text(full),
              R"({"id":"parsed:0:main","startMs":1000,"endMs":2000,"text":"Hi",)"
              R"("words":[{"text":"Hi","startMs":1000,"endMs":2000,"romanText":"hai"}],)"
              R"("sourceIndex":3.002,"explicitRole":"roman","roleSource":"parser-native",)"
              R"("clusterIndex":4,"slotIndex":0,"sourceFormat":"enhanced_lrc",)"
              R"("scriptProfile":{"latinCount":2,"hanCount":0,"kanaCount":0,"hangulCount":0,)"
              R"("dominantScript":"latin"}})");
}

TEST(LyricsPayloadJson, DocumentsAndTracks) {
    LyricDocument d;
    // The total is written as stored, not recounted: the track below has no lines, yet totalLines
    // stays 2.
    d.metadata.total_lines = 2;
    d.metadata.source_formats = {LyricSourceFormat::EnhancedLrc, LyricSourceFormat::Lrc};
    LyricTrack t;
    t.id = "track:0";
    t.role = LyricTrackRole::AlternateMain;
    // JSON has no NaN, so the writer puts null in its place and the key stays.
    t.confidence = std::numeric_limits<double>::quiet_NaN();
    t.dominant_script = LyricScript::Mixed;
    // The track is copied into the document. Changes made to t further down don't reach d, which
    // keeps the null confidence and the default source format, "mixed".
    d.tracks.push_back(t);
    d.confidence = 0.8;
    EXPECT_EQ(to_json_text(d),
              R"({"metadata":{"totalLines":2,"sourceFormats":["enhanced_lrc","lrc"]},)"
              R"("tracks":[{"id":"track:0","role":"alternate-main","timingMode":"line",)"
              R"("sourceFormat":"mixed","confidence":null,"dominantScript":"mixed","lines":[],)"
              R"("attachments":[]}],"issues":[],"confidence":0.8})");

    t.lang = "ja";
    // Lines and tracks have separate format types. The helper converts the one into the other, and
    // the text for Ttml comes out as "ttml".
    t.source_format = track_source_format(LyricSourceFormat::Ttml);
    // Infinity has no JSON form either and gives null like NaN.
    t.confidence = std::numeric_limits<double>::infinity();
    // The last value is a whole number held as a floating ratio; it is written as 1, without a
    // decimal point.
    t.attachments.push_back({"track:1", LyricTrackRole::Translation, 0.5, 1});
    t.scores = LyricRoleScores{1.25, 0, -0.5};
    EXPECT_EQ(
        to_json_text(t),
        R"({"id":"track:0","role":"alternate-main","lang":"ja","timingMode":"line",)"
        R"("sourceFormat":"ttml","confidence":null,"dominantScript":"mixed","lines":[],)"
        R"("attachments":[{"trackId":"track:1","role":"translation","confidence":0.5,)"
        R"("lineMatchRatio":1}],"scores":{"main":1.25,"translation":0,"romanization":-0.5}})");

    // The issue is added after the first comparison, so this part can look at the end of the same
    // document.
    d.issues.push_back(unattached_tracks_issue());
    d.display_track_id = "track:0";
    // Searching for a fragment avoids repeating the whole text. The fragment ends with the closing
    // brace, which also proves that displayTrackId is the last key.
    EXPECT_NE(to_json_text(d).find(
                  R"("issues":[{"code":"lyrics.unattached_tracks","message":"Detected multiple )"
                  R"(lyric tracks but could not confidently attach any secondary track to the )"
                  R"(display main track.","severity":"warning"}],"confidence":0.8,)"
                  R"("displayTrackId":"track:0"})"),
              std::string::npos);
}

TEST(LyricsPayloadJson, SemanticAndDisplayLines) {
    // Times are whole milliseconds in this form. The translation, romanisation and secondary texts
    // are unset, so none of their keys may appear.
    SemanticLyricLine s;
    s.start_ms = 1500;
    s.end_ms = 2500;
    s.main_text = "a";
    s.confidence = LyricRoleSource::Explicit;
    EXPECT_EQ(to_json_text(s),
              R"({"startMs":1500,"endMs":2500,"mainText":"a","confidence":"explicit"})");
    s.translation_text = "A";
    // Set but empty differs from unset: the list must be written as [], where the comparison above
    // has no such key at all.
    s.secondary_texts = std::vector<SharedText>{};
    s.confidence = LyricRoleSource::Heuristic;
    EXPECT_EQ(to_json_text(s),
              R"({"startMs":1500,"endMs":2500,"mainText":"a",)"
              R"("translationText":"A","secondaryTexts":[],"confidence":"heuristic"})");

    // The translation and romaji are plain strings here and are written even when empty. Words and
    // secondary are optional and stay out until they are set.
    DisplayLyricLine d;
    d.time = 1.5;
    d.end_time = 2.5;
    d.text = "a";
    EXPECT_EQ(to_json_text(d),
              R"({"time":1.5,"endTime":2.5,"text":"a","translation":"","romaji":""})");
    // The sum 0.1 + 0.2 is not exactly 0.3, and the writer must give enough digits to read the
    // same double back: 0.30000000000000004. The end lies before the start, which the writer
    // passes on as given.
    d.words = std::vector<DisplayLyricWord>{{"a", 1.5, 0.1 + 0.2, "ah"}};
    d.secondary = std::vector<SharedText>{"b"};
    EXPECT_EQ(to_json_text(d),
              R"({"time":1.5,"endTime":2.5,"text":"a","translation":"","romaji":"",)"
              R"("words":[{"text":"a","start":1.5,"end":0.30000000000000004,"romaji":"ah"}],)"
              R"("secondary":["b"]})");
}

// Two kinds of name are told apart: json_name gives the text used in the payload, member_name the
// spelling of the enumerator. EnhancedLrc is "enhanced_lrc" in the first and "EnhancedLrc" in the
// second.
TEST(LyricEnums, HaveTheirTextsAndMemberNames) {
    EXPECT_EQ(json_name(LyricTrackRole::Romanization), "romanization");
    EXPECT_EQ(json_name(LyricTimingMode::Syllable), "syllable");
    EXPECT_EQ(json_name(LyricScript::Hangul), "hangul");
    EXPECT_EQ(json_name(LyricExplicitRole::Translation), "translation");
    EXPECT_EQ(member_name(LyricSourceFormat::EnhancedLrc), "EnhancedLrc");
    EXPECT_EQ(json_name(track_source_format(LyricSourceFormat::Lrc)), "lrc");
}

}  // namespace
}  // namespace tavro::lyrics
