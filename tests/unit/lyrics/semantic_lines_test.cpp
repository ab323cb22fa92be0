// Semantic lines (display lines with what belongs to them) and their display form.
#include <gtest/gtest.h>

#include "base/json_writer.h"
#include "lyric_track_builder.h"
#include "music/lyrics/semantic_lines.h"

namespace tavro::lyrics {
namespace {

using testing::track_line;
using testing::track_of;
using testing::with_role;
using testing::with_words;

// Sets just the tracks and the display id. Everything else keeps its default, so the tests show
// what the line builder takes from these two.
LyricDocument doc_of(std::vector<LyricTrack> tracks, std::optional<std::string> display) {
    LyricDocument d;
    d.tracks = std::move(tracks);
    d.display_track_id = std::move(display);
    return d;
}

std::vector<std::string> main_texts(const std::vector<SemanticLyricLine>& lines) {
    std::vector<std::string> out;
    // str() gives a plain string, which lets the tests compare against ordinary string lists.
    for (const auto& l : lines) out.push_back(l.main_text.str());
    return out;
}

using Texts = std::vector<std::string>;
using SharedTexts = std::vector<SharedText>;

TEST(SemanticLines, DisplayTrackByIdElseTheFirstMain) {
    // The translation comes first on purpose: a fallback that took the first track instead of the
    // first Main one would show "translated".
    const auto tracks = std::vector<LyricTrack>{
        track_of("t", {track_line(0, "translated")}, LyricTrackRole::Translation),
        track_of("m", {track_line(0, "main")}, LyricTrackRole::Main),
    };
    // An id that matches no track is treated like no id at all.
    EXPECT_EQ(main_texts(build_semantic_lines(doc_of(tracks, "nope"))), (Texts{"main"}));
    EXPECT_EQ(main_texts(build_semantic_lines(doc_of(tracks, std::nullopt))), (Texts{"main"}));
    // A translation track shown as the display track pairs with itself; the main track's line
    // is then an orphan of its own.
    EXPECT_EQ(main_texts(build_semantic_lines(doc_of(tracks, "t"))), (Texts{"translated", "main"}));
    auto no_main = tracks;
    // Now neither the id nor a Main role selects a track. The result is empty although both tracks
    // have lines; no other role is taken instead.
    no_main[1].role = LyricTrackRole::Secondary;
    const auto d = doc_of(no_main, "nope");
    EXPECT_TRUE(build_semantic_lines(d).empty());
}

TEST(LyricLinePairAccept, CloseClusteredOrSourceBackedPairs) {
    // At 50 ms a pair needs no support. At 200 ms it needs one of three: both ratios high enough,
    // a shared cluster, or a role from a marker or the parser. At 301 ms only the shared cluster
    // helps. The negative cases show that it doesn't matter which line comes first.
    const struct {
        const char* name;
        std::int64_t delta;
        double main_ratio, other_ratio;
        bool shared_cluster;
        std::optional<LyricRoleSource> source;
        bool accept;
    } cases[] = {
        {"200 ms with both ratios at 0.75", 200, 0.75, 0.8, false, LyricRoleSource::Heuristic,
         true},
        {"200 ms with a ratio of 0.7", 200, 0.7, 1.0, false, LyricRoleSource::Heuristic, false},
        {"200 ms in one cluster", 200, 0.7, 1.0, true, LyricRoleSource::Heuristic, true},
        {"200 ms from a marked line", 200, 0.7, 1.0, false, LyricRoleSource::Explicit, true},
        {"200 ms from the parser", -200, 0.7, 1.0, false, LyricRoleSource::ParserNative, true},
        {"50 ms always", -50, 0.0, 0.0, false, std::nullopt, true},
        {"301 ms even with full ratios", 301, 1.0, 1.0, false, std::nullopt, false},
        {"301 ms in one cluster", 301, 1.0, 1.0, true, std::nullopt, true},
    };
    for (const auto& c : cases) {
        TrackLineMatch m;
        m.main_ratio = c.main_ratio;
        m.other_ratio = c.other_ratio;
        // The indexes and the last value are the same in every case, so the outcome depends on the
        // time difference, the ratios and the two lines.
        const LinePair pair{0, 0, c.delta, 1.0};
        auto main = track_line(0, "a", 1);
        // The third argument is the cluster. The main line is in 1, and the other joins it there
        // or is put in 2.
        auto other = track_line(0, "b", c.shared_cluster ? 1 : 2);
        // The source is set on the other line alone, since it is that line's role that has to be
        // backed.
        other.role_source = c.source;
        EXPECT_EQ(lyric_line_pair_accept(m, pair, main, other), c.accept) << c.name;
    }
}

// The Latin line looks like English: six tokens, 24 letters, mean length 4. It trades places with
// the Han line. The romanisation spelled out the old main text and would not fit the new one, so
// it goes.
TEST(SemanticLines, EnglishLookingLatinTranslationBecomesTheMainText) {
    const auto lines = build_semantic_lines(doc_of(
        {
            track_of("m", {track_line(0, "我爱你胜过一切", 0, 0)}, LyricTrackRole::Main),
            track_of("t", {track_line(0, "I love you more than anything", 0, 1)},
                     LyricTrackRole::Translation),
            track_of("r", {track_line(0, "wo ai ni sheng guo yi qie", 0, 2)},
                     LyricTrackRole::Romanization),
        },
        "m"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].main_text, "I love you more than anything");
    EXPECT_EQ(lines[0].translation_text, "我爱你胜过一切");
    EXPECT_FALSE(lines[0].roman_text);  // dropped, and not an orphan either
    EXPECT_EQ(lines[0].confidence, LyricRoleSource::Heuristic);
}

// Here the romanisation survives the swap, because "namae" spells the kana line that becomes the
// main text. The confidence comes from the translation line, the one with a parser-given role.
TEST(SemanticLines, AKanaTranslationOfAHanLineSwapsWithIt) {
    const auto lines = build_semantic_lines(doc_of(
        {
            track_of("m", {track_line(0, "名前", 0, 0)}, LyricTrackRole::Main),
            track_of("t",
                     {with_role(track_line(0, "なまえ", 0, 1), LyricExplicitRole::Translation,
                                LyricRoleSource::ParserNative)},
                     LyricTrackRole::Translation),
            track_of("r", {track_line(0, "namae", 0, 2)}, LyricTrackRole::Romanization),
        },
        "m"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].main_text, "なまえ");
    EXPECT_EQ(lines[0].translation_text, "名前");
    EXPECT_EQ(lines[0].roman_text, "namae");
    EXPECT_EQ(lines[0].confidence, LyricRoleSource::ParserNative);
}

TEST(FixRomanTranslation, AnEnglishRomanisationBecomesTheMainText) {
    SemanticLyricLine s;
    s.main_text = "愛してる";
    s.main_words = std::vector<LyricWord>{{"愛してる", 0, 100, std::nullopt}};
    s.roman_text = "give me one more kiss tonight";
    s.roman_words = std::vector<LyricWord>{{"give", 0, 50, std::nullopt}};
    // Blank text counts as no translation. The repair needs that, because the old main text moves
    // into this place and would overwrite a real translation.
    s.translation_text = " \t";
    const auto fixed = fix_roman_translation(s);
    EXPECT_EQ(fixed.main_text, "give me one more kiss tonight");
    EXPECT_EQ(fixed.translation_text, "愛してる");
    // The word timings move together with the text. If the old ones stayed, the words would no
    // longer spell the main text.
    ASSERT_TRUE(fixed.main_words);
    EXPECT_EQ(fixed.main_words->at(0).text, "give");
    EXPECT_FALSE(fixed.roman_text);
    EXPECT_FALSE(fixed.roman_words);

    // Each copy breaks one condition and must come back unchanged: here a translation is present,
    // and below the main text is already Latin.
    auto translated = s;
    translated.translation_text = "x";
    EXPECT_EQ(fix_roman_translation(translated).main_text, "愛してる");
    auto latin = s;
    latin.main_text = "aishiteru";
    EXPECT_EQ(fix_roman_translation(latin).main_text, "aishiteru");
}

TEST(RomanWordsForLine, OwnRomanisationsOrAWordForWordMatch) {
    // Builds words from start and end times alone. Their text is always "w", since the matching
    // goes by count and time.
    const auto words = [](std::vector<std::pair<std::uint32_t, std::uint32_t>> spans) {
        std::vector<LyricWord> out;
        for (auto [s, e] : spans) out.push_back({"w", s, e, std::nullopt});
        return out;
    };
    const auto main = with_words(track_line(0, "ab"), words({{0, 400}, {400, 900}}));
    const auto roman = [&](std::vector<std::pair<std::uint32_t, std::uint32_t>> spans) {
        return with_words(track_line(0, "ro"), words(std::move(spans)));
    };
    // Against 0-400 and 400-900 the starts are 50 and 20 ms off and the ends 100 ms each, which is
    // still accepted.
    const auto near = roman({{50, 500}, {380, 1000}});
    // Differs from near in the last end alone: 1021 is 121 ms from 900. One word out of reach
    // rejects the whole line, so no partly fitting list is returned.
    const auto far = roman({{50, 500}, {380, 1021}});
    const auto fewer = roman({{0, 400}});
    const auto none = roman({});
    EXPECT_TRUE(roman_words_for_line(main, nullptr) == std::nullopt);
    EXPECT_EQ(roman_words_for_line(main, &near)->size(), 2u);
    EXPECT_FALSE(roman_words_for_line(main, &far));
    EXPECT_FALSE(roman_words_for_line(main, &fewer));
    // A line without a word list isn't the same as one with an empty list: this gives nothing,
    // while the empty pair below gives an empty list.
    EXPECT_FALSE(roman_words_for_line(track_line(0, "no words"), &none));
    const auto empty = with_words(track_line(0, ""), {});
    ASSERT_TRUE(roman_words_for_line(empty, &none));  // two empty lists match

    // One word now carries its own romanisation. That takes precedence over the other line, even
    // though same fits exactly in count and time.
    auto own = main;
    (*own.words)[1].roman_text = "ka";
    const auto same = roman({{0, 400}, {400, 900}});
    const auto r = roman_words_for_line(own, &same);
    ASSERT_TRUE(r);
    // Words without a romanisation are left out, so the result may be shorter than the line. The
    // one that remains keeps its own start, 400.
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].text, "ka");
    EXPECT_EQ((*r)[0].start_ms, 400u);
}

// Three translation tracks meet the second line. The first to fit fills the translation, the next
// goes to the secondary texts, and "再见", 40 ms later, equals the main text.
TEST(SemanticLines, ASecondTranslationOfOneClusterLandsInSecondaryTexts) {
    const auto lines = build_semantic_lines(doc_of(
        {
            track_of("m", {track_line(0, "你好", 2, 0), track_line(5000, "再见", 3, 0)},
                     LyricTrackRole::Main),
            track_of("a", {track_line(5000, "안녕히 가세요", 3, 1)}, LyricTrackRole::Translation),
            track_of("b", {track_line(5000, "안녕", 3, 2)}, LyricTrackRole::Translation),
            track_of("c", {track_line(5040, "再见", 3, 2)}, LyricTrackRole::Translation),
        },
        "m"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].translation_text, "안녕히 가세요");
    EXPECT_EQ(lines[1].secondary_texts, (SharedTexts{"안녕"}));  // the main text is not repeated
}

// The two lines of cluster 5 lie at least 10 seconds from either display line and share no cluster
// with them. They form one new line instead of being lost, placed by its start time between the
// other two.
TEST(SemanticLines, AnOrphanGroupWithoutADisplayLineBecomesALineOfItsOwn) {
    const auto lines = build_semantic_lines(doc_of(
        {
            track_of("m", {track_line(0, "first line", 0, 0), track_line(30000, "last line", 6, 0)},
                     LyricTrackRole::Main),
            track_of("x", {track_line(10000, "I love you so", 5, 0)}, LyricTrackRole::Unknown),
            track_of("y", {track_line(11000, "我爱你", 5, 1)}, LyricTrackRole::Unknown),
        },
        "m"));
    EXPECT_EQ(main_texts(lines), (Texts{"first line", "我爱你", "last line"}));
    // The new line takes its start from the line chosen as main text, the non-Latin one at 11000,
    // and not from the earliest of the group.
    EXPECT_EQ(lines[1].start_ms, 11000u);
    EXPECT_EQ(lines[1].secondary_texts, (SharedTexts{"I love you so"}));
    EXPECT_FALSE(lines[1].translation_text);
}

// The lines are 4000 ms apart and the second has no known role, but both are in cluster 0. That is
// enough to attach it instead of making a new line.
TEST(SemanticLines, OrphansOfADisplayLinesClusterAttachToIt) {
    const auto lines = build_semantic_lines(doc_of(
        {
            track_of("m", {track_line(0, "Hello there", 0, 0)}, LyricTrackRole::Main),
            track_of("x", {track_line(4000, "你好", 0, 1)}, LyricTrackRole::Unknown),
        },
        "m"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].translation_text, "你好");  // a Latin anchor takes a non-Latin line
}

TEST(DedupeSemanticLines, KeepsTheFirstOfEqualLines) {
    SemanticLyricLine a;
    a.start_ms = 0;
    a.end_ms = 10;
    a.main_text = "x";
    a.translation_text = "kept";
    auto b = a;
    b.translation_text = "dropped";
    auto c = a;
    c.end_ms = 11;
    // A line is dropped when start, end and main text equal those of the line kept just before it.
    // The first b goes because a precedes it; the last b stays because c, with another end, stands
    // between. Equal lines further apart are both kept, and a differing translation doesn't save a
    // repeat.
    const auto out = dedupe_semantic_lines({a, b, c, b});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].translation_text, "kept");
    EXPECT_EQ(out[2].translation_text, "dropped");
}

// A word's romanisation comes from the first roman word with the same start and end, and from the
// word's own text if there is none.
TEST(DisplayLines, SecondsTextsAndWordRomanisations) {
    SemanticLyricLine s;
    s.start_ms = 1500;
    s.end_ms = 4000;
    s.main_text = "かみさま";
    s.main_words = std::vector<LyricWord>{
        {"かみ", 1500, 2000, "own"}, {"さま", 2000, 2500, "sama"}, {"!", 2500, 2600, std::nullopt}};
    // The empty word comes first at 1500-2000, so it is chosen over both "ka mi " and the word's
    // own "own". "sa" ends at 2400 rather than 2500, so the second word falls back to "sama".
    s.roman_words = std::vector<LyricWord>{{"", 1500, 2000, std::nullopt},
                                           {"ka mi ", 1500, 2000, std::nullopt},
                                           {"sa", 2000, 2400, std::nullopt}};
    s.secondary_texts = SharedTexts{"also"};
    const auto d = to_display_line(s);
    EXPECT_EQ(d.time, 1.5);
    EXPECT_EQ(d.end_time, 4.0);
    EXPECT_EQ(d.translation, "");
    // Without a roman_text the line's romaji is built by joining the roman words. No spaces are
    // added; the one before "sa" comes from "ka mi ".
    EXPECT_EQ(d.romaji, "ka mi sa");
    EXPECT_EQ(d.secondary, (SharedTexts{"also"}));
    ASSERT_TRUE(d.words);
    ASSERT_EQ(d.words->size(), 3u);
    EXPECT_FALSE((*d.words)[0].romaji);  // the first same-time word is empty
    EXPECT_EQ((*d.words)[1].romaji, "sama");
    // No roman word has this time and the word has no text of its own, so the field stays unset
    // instead of becoming an empty string.
    EXPECT_FALSE((*d.words)[2].romaji);
    EXPECT_EQ((*d.words)[1].start, 2.0);

    SemanticLyricLine plain;
    plain.main_text = "x";
    plain.roman_text = "r";
    // An empty word list is treated like none: the display line has no words key, so a reader
    // never meets a line that is word-timed but has no words.
    plain.main_words = std::vector<LyricWord>{};
    EXPECT_EQ(to_json_text(to_display_line(plain)),
              R"({"time":0,"endTime":0,"text":"x","translation":"","romaji":"r"})");
}

}  // namespace
}  // namespace tavro::lyrics
