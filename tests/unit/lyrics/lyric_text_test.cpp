// The shared text routines: timestamps, the time-tag scan, prefixes and cleaning.
#include <gtest/gtest.h>

#include "music/lyrics/lyric_text.h"
#include "music/lyrics/ttml_reader.h"

namespace tavro::lyrics {
namespace {

// Minutes have no limit of their own, but seconds must be below 60 and the total must fit 32 bits:
// 71582 * 60000 + 47295 is exactly 4294967295, and one more gives nothing. The fraction is padded
// or cut to three digits, so .4 is 400 and .456789 is 456. An unreadable fraction counts as 0,
// whereas unreadable minutes or seconds reject the whole tag.
TEST(LrcTimestamp, ReadsTheTableOfTagContents) {
    const struct {
        const char* content;
        std::optional<std::uint32_t> ms;
    } cases[] = {
        {"0:00.45", 450},
        {"0:00.4", 400},
        {"0:00.456789", 456},
        {"0:00.", 0},
        {"0:00.4x", 0},
        {"0:00.45.67", 450},
        {"0:01.5", 1500},
        {"1:00", 60000},
        {"0:60.00", std::nullopt},
        {"0:00:45", std::nullopt},
        {"0: 00.45", std::nullopt},
        {"-1:00.00", std::nullopt},
        {"120:00.00", 7200000},
        {" 01:00.00\u3000", 60000},
        {"+1:+02.+5", 62050},  // '+' signs are allowed, and "+5" pads to "+50"
        {"0:00.4 ", 400},
        {"0:00.4 5", 0},
        {"0:05 .3", std::nullopt},
        {"1 :00", std::nullopt},
        {":00", std::nullopt},
        {"1:", std::nullopt},
        {"ti:Title", std::nullopt},
        {"4294967296:00", std::nullopt},  // minutes past 32 bits
        {"71582:47.295", 4294967295u},
        {"71582:47.296", std::nullopt},  // a total past 32 bits
    };
    for (const auto& c : cases) EXPECT_EQ(parse_lrc_timestamp(c.content), c.ms) << c.content;

    // Called directly, the routine does report an unreadable fraction as nothing. A lone "+"
    // passes the sign rule and pads to zero.
    EXPECT_EQ(parse_fraction_ms("4"), 400u);
    EXPECT_EQ(parse_fraction_ms("+"), 0u);
    EXPECT_EQ(parse_fraction_ms("4é"), std::nullopt);
}

// Offsets are bytes, and the end is one past the closing bracket: the first tag starts at the
// second '[' (1) and ends at 7. A bracket pair without a time is passed over, and an unclosed tag
// or one with the wrong closing bracket is not found.
TEST(TimeTags, AreFoundAnywhereAndNeverOverlap) {
    const auto tags = find_time_tags("[[0:01]x[bad][0:02][0:03", '[', ']');
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].start, 1u);
    EXPECT_EQ(tags[0].end, 7u);
    EXPECT_EQ(tags[0].ms, 1000u);
    EXPECT_EQ(tags[1].start, 13u);
    EXPECT_EQ(tags[1].ms, 2000u);
    const auto angle = find_time_tags("a<0:01>b<0:02]", '<', '>');
    ASSERT_EQ(angle.size(), 1u);
    EXPECT_EQ(angle[0].start, 1u);
}

// The prefix has to come first once leading blanks are dropped, and letter case does not matter. A
// prefix with nothing after it keeps its kind and gives an empty text.
TEST(LinePrefix, ClassifiesAndCleans) {
    const struct {
        std::string in;
        LinePrefixKind kind;
        std::string text;
    } cases[] = {
        {"  [tr] Hello ", LinePrefixKind::Translation, "Hello"},
        {"[Trans]x", LinePrefixKind::Translation, "x"},
        {"译文:x", LinePrefixKind::Translation, "x"},
        {"【翻译】x", LinePrefixKind::Translation, "x"},
        {"[ROMAJI]ka mi", LinePrefixKind::Roman, "ka mi"},
        {"罗马字：x", LinePrefixKind::Roman, "x"},
        {"音译:x", LinePrefixKind::Roman, "x"},
        {"x [tr]", LinePrefixKind::None, "x [tr]"},
        {"[t r]x", LinePrefixKind::None, "[t r]x"},
        {"\u200B \u200B", LinePrefixKind::None, ""},
        {"[tr]", LinePrefixKind::Translation, ""},
    };
    for (const auto& c : cases) {
        const auto [kind, text] = classify_line_prefix(c.in);
        EXPECT_EQ(kind, c.kind) << c.in;
        EXPECT_EQ(text, c.text) << c.in;
    }
}

// Trimming first would stop at the zero-width spaces and, once they were removed, leave " a b "
// with its inner blanks exposed.
TEST(LyricTextCleaning, RemovesMarksBeforeTrimming) {
    EXPECT_EQ(clean_lyric_text(" \u200B a b \u200B\t"), "a b");
    EXPECT_EQ(clean_lyric_text("\u2063a"), "\u2063a");
    // This routine removes both marks but trims nothing, because blanks between words matter.
    EXPECT_EQ(strip_invisible_marks(" a\u2063\u200Bb "), " ab ");
    EXPECT_EQ(strip_invisible_marks("\xE2\x80"), "\xE2\x80");  // a cut-off mark stays
    EXPECT_EQ(clean_lyric_text(""), "");
}

// Negative and NaN values give 0 and large ones stop at the 32-bit limit, so 5000000s does not
// wrap. Milliseconds must be whole, while seconds may have a fraction: 0.0625s is 62.5 ms and
// rounds to 63.
TEST(TtmlTime, ReadsTheTableOfValues) {
    const struct {
        const char* value;
        std::optional<std::uint32_t> ms;
    } cases[] = {
        {"1500ms", 1500},
        {"1.5s", 1500},
        {"0:01.5", 1500},
        {"1:00", 60000},
        {"1.5ms", std::nullopt},
        {"1.5", std::nullopt},
        {"00:00:01.500", std::nullopt},
        {" 12ms", 12},
        {"12ms ", std::nullopt},  // the suffix test is exact
        {"ms", std::nullopt},
        {"1.5S", std::nullopt},
        {"+2.5e1s", 25000},
        {"0.0625s", 63},  // halves away from zero
        {"-1s", 0},
        {"nans", 0},
        {"1e400s", 4294967295u},
        {"1e-400s", 0},
        {"5000000s", 4294967295u},
        {"+-1s", std::nullopt},
        {"0x10s", std::nullopt},
        {"s", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_ttml_time(c.value), c.ms) << c.value;
}

// A tag may span a line feed, but "<>" has nothing inside and stays as text.
TEST(TtmlMarkup, IsRemovedWithoutDecodingEntities) {
    EXPECT_EQ(strip_ttml_markup(" <b>a</b>\n<i\nx>&amp;<> "), "a\n&amp;<>");
}

}  // namespace
}  // namespace tavro::lyrics
