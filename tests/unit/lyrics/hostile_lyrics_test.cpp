// Hostile lyric texts (many tags, many lines, long lines, elements that never close): the
// answers stay right, and what the texts would multiply stays bounded.
#include <cstdio>
#include <optional>

#include <gtest/gtest.h>

#include "lyric_line_dump.h"
#include "music/lyrics/format_line_conversion.h"
#include "music/lyrics/lrc_reader.h"
#include "music/lyrics/lyric_format_parser.h"
#include "music/lyrics/lyrics_engine.h"
#include "music/lyrics/lyrics_limits.h"
#include "music/lyrics/semantic_lines.h"
#include "music/lyrics/ttml_reader.h"

namespace tavro::lyrics {
namespace {

// The display lines the payload writes.
std::vector<DisplayLyricLine> display_lines_of(const LyricsPayload& p) {
    return build_display_lines(p.semantic_lines);
}

using testing::dump_lines;

std::string repeated(std::string_view unit, std::size_t n) {
    std::string out;
    out.reserve(unit.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

// Writes a bracketed LRC time tag: 61005 gives "[01:01.005]". Minutes take two digits up to 99,
// and tests that cut the brackets off by position rely on that width.
std::string clock(std::uint32_t ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "[%02u:%02u.%03u]", ms / 60000, ms / 1000 % 60, ms % 1000);
    return buf;
}

// `tags` leading tags, all at one time or each a millisecond later, before `text`.
std::string tagged(std::size_t tags, bool distinct, std::string_view text) {
    // With distinct set, tag k stands for 1000 + k milliseconds, so 5,000 tags run from 1000 to
    // 5999.
    std::string out;
    for (std::size_t k = 0; k < tags; ++k) out += clock(distinct ? 1000 + k : 1000);
    return out += text;
}

// Each leading tag yields a line of its own, so copying the text would cost tags times length: 300
// tags over 100,000 letters would take 30 MB. The test requires the lines to share one stored text
// instead.
TEST(HostileLyrics, LeadingTagsGiveOneLineEachHoldingTheOneText) {
    const struct {
        const char* name;
        std::string text;
        std::size_t lines;
        std::size_t first;        // the first line of the tagged one, in reading order
        std::size_t line_number;  // of the tagged line
        bool distinct;
    } cases[] = {
        {"5,000 tags at one time", tagged(5000, false, "la la"), 5000, 0, 0, false},
        {"5,000 tags a millisecond apart", tagged(5000, true, "la la"), 5000, 0, 0, true},
        {"after other lines", "[00:00.50]first\n\n" + tagged(300, false, "[tr]la"), 301, 1, 2,
         false},
        {"a 100 KB text under 300 tags", tagged(300, true, std::string(100000, 'a')), 300, 0, 0,
         true},
    };
    for (const auto& c : cases) {
        const auto lines = parse_lrc_lyrics(c.text);
        ASSERT_EQ(lines.size(), c.lines) << c.name;
        const std::size_t first = c.first;
        const ParsedLyricLine& a = lines[first];
        for (std::size_t k = 0; first + k < lines.size(); ++k) {
            const ParsedLyricLine& l = lines[first + k];
            // identity() is compared, not the characters, since equal copies would pass a plain
            // text comparison.
            EXPECT_EQ(l.text.identity(), a.text.identity()) << c.name << " " << k;
            EXPECT_EQ(l.start_ms, c.distinct ? 1000 + k : 1000) << c.name << " " << k;
            // The whole part is the zero-based line in the input, blank lines included, which is
            // why the third case expects 2. The tag's position adds a thousandth, so its lines run
            // from 2.000 to 2.299.
            EXPECT_DOUBLE_EQ(l.source_index, static_cast<double>(c.line_number) + 0.001 * k);
        }
        // Through the document and the semantic and display lines, every copy is one text.
        const auto payload = build_lyrics_payload(c.text);
        ASSERT_TRUE(payload.document) << c.name;
        EXPECT_EQ(payload.document->metadata.total_lines, c.lines) << c.name;
        // These pointers reach into payload and display, so both are named locals that outlive the
        // loop below.
        std::vector<const SharedText*> copies;
        for (const auto& track : payload.document->tracks) {
            for (const auto& l : track.lines) copies.push_back(&l.text);
        }
        for (const auto& s : payload.semantic_lines) copies.push_back(&s.main_text);
        const auto display = display_lines_of(payload);
        for (const auto& d : display) copies.push_back(&d.text);
        const void* stored = nullptr;
        std::size_t held = 0;
        for (const SharedText* t : copies) {
            // Skips other lines, such as "first" in the third case. The reference identity is
            // taken from the first match inside the payload, because the payload comes from a
            // separate parse from the one that gave a.
            if (*t != a.text) continue;
            if (!stored) stored = t->identity();
            EXPECT_EQ(t->identity(), stored) << c.name;
            ++held;
        }
        // Guards against a loop that matched nothing. In the third case one of the 301 lines is
        // the untagged-over "first", so 300 copies are enough.
        EXPECT_GE(held, c.first == 0 ? c.lines : c.lines - 1) << c.name;
    }
}

TEST(HostileLyrics, LinesHoldingMoreThanTheLimitCountAsNoLyrics) {
    // Each line counts its stored text once per line it gives.
    const struct {
        // The sum is over stored text: "ab" under one tag and "cd" under two count 2 + 2 * 2 = 6,
        // which passes a limit of 6 and fails one of 5. Word times in an enhanced line add no
        // text, so its "ab" and "cd" count 4.
        const char* name;
        std::string text;
        std::size_t limit;
        std::optional<std::size_t> lines;  // none: over the limit
    } cases[] = {
        {"two tags of four letters, at the limit", "[00:01.00][00:02.00]abcd", 8, 2},
        {"two tags of four letters, one over", "[00:01.00][00:02.00]abcd", 7, std::nullopt},
        {"added over the lines", "[00:01.00]ab\n[00:02.00][00:03.00]cd", 6, 3},
        {"added over the lines, one over", "[00:01.00]ab\n[00:02.00][00:03.00]cd", 5, std::nullopt},
        {"the prefix is not stored", "[00:01.00][00:02.00][tr]ab", 4, 2},
        {"an enhanced line counts once", "[00:01.00]<00:01.00>ab<00:02.00>cd<00:03.00>", 4, 1},
        {"lines without text count nothing", "[00:01.00][00:02.00]\n[ar:x]\nplain", 0, 0},
    };
    for (const auto& c : cases) {
        const auto lines = parse_lrc_lyrics_within(c.text, c.limit);
        // Over the limit is no value at all, while a text in which nothing is found is an empty
        // list; the last case, with limit 0, needs that difference.
        ASSERT_EQ(lines.has_value(), c.lines.has_value()) << c.name;
        if (lines) {
            EXPECT_EQ(lines->size(), *c.lines) << c.name;
        }
    }

    // At the real limit: 6,000 tags of a 10,000-letter text hold 60 MB and are read; 7,000 of
    // them would hold 70 MB, more than 64 MiB, and the text gives no lines at all, though it
    // is kept as the raw lyrics.
    const std::string letters(10000, 'a');
    const auto under = build_lyrics_payload(tagged(6000, false, letters));
    ASSERT_TRUE(under.document);
    EXPECT_EQ(under.document->metadata.total_lines, 6000u);
    // The extra line would be fine by itself. It is there to show that the limit rejects the whole
    // text and does not keep the part that fits.
    const std::string over_text = tagged(7000, false, letters) + "\n[00:09.00]other\n";
    // Checks the test's own input: if kMaxLyricsTextBytes were raised past 70,000,000, the case
    // would no longer be over the limit, and this stops it from misleading.
    ASSERT_GT(7000u * letters.size(), kMaxLyricsTextBytes);
    const auto over = build_lyrics_payload(over_text);
    EXPECT_EQ(over.raw_lyrics, over_text);
    EXPECT_FALSE(over.document);
    EXPECT_TRUE(over.semantic_lines.empty());
    EXPECT_TRUE(display_lines_of(over).empty());
    EXPECT_TRUE(read_lyric_lines(over_text).empty());
}

TEST(HostileLyrics, TtmlElementsThatNeverCloseOrNestDeep) {
    const std::size_t n = 20000;
    const std::string p = "<tt><body><p begin=\"1s\">";
    // Builds one expected dump line. The paragraphs give a begin but no end, and the expected end
    // is five seconds later: 1s gives 1000-6000, and 2s gives 2000-7000.
    const auto line = [](std::string_view text, std::string_view tail = "") {
        return "1000-6000 ttml #0 \"" + std::string(text) + "\"" + std::string(tail) + "\n";
    };
    // A paragraph needs its closing tag to give a line, whereas spans left open inside a closed
    // paragraph still give their text, and a "<" that opens no element is kept as text. The 20,000
    // equal translation spans come out as a single tr="t".
    const struct {
        const char* name;
        std::string text;
        std::string lines;
    } cases[] = {
        {"nested spans", p + repeated("<span>", n) + "x" + repeated("</span>", n) + "</p>",
         line("x")},
        {"paragraphs that never close", "<tt>" + repeated("<p begin=\"1s\">x", n), ""},
        {"spans that never close", p + repeated("<span>x", n) + "</p>", line(repeated("x", n))},
        {"many spans", p + repeated("<span>x</span>", n) + "</p>", line(repeated("x", n))},
        {"many role spans",
         p + repeated("<span ttm:role=\"x-translation\">t</span><span>x</span>", n) + "</p>",
         line(repeated("x", n), " tr=\"t\"")},
        {"openings without a closing bracket", p + repeated("<", n) + "</p>",
         line(repeated("<", n))},
        {"paragraph openings without '>'", "<tt>" + repeated("<p ", n), ""},
        {"a longer name is no paragraph", "<tt><pre begin=\"1s\">x</pre><p begin=\"2s\">y</p>",
         "2000-7000 ttml #0 \"y\"\n"},
        {"a letter after the name is no boundary", "<tt><p\u00E9 begin=\"1s\">x</p>", ""},
        {"a dash after the name is one", "<tt><p- begin=\"1s\">x</p>", line("x")},
        {"text that is not UTF-8 matches nothing", "<tt><p begin=\"1s\">\xFF</p>", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(dump_lines(parse_ttml_lyrics(c.text)), c.lines) << c.name;
}

// Builds the same line of 20,000 one-letter words, each a millisecond long, in five notations. QRC
// and LYS put the time after the word and YRC before it; the LRC forms mark where each word
// starts. The [0,100] header ends long before the last word, and the words past it must still be
// kept.
TEST(HostileLyrics, LongWordTimedLinesKeepEveryWord) {
    const std::size_t n = 20000;
    std::string qrc = "[0,100]", yrc = "[0,100]", lys = "[1]", enhanced = "[00:01.000]",
                inline_words;
    for (std::size_t i = 0; i < n; ++i) {
        qrc += "a(" + std::to_string(i) + ",1)";
        yrc += "(" + std::to_string(i) + ",1,0)a";
        lys += "a(" + std::to_string(i) + ",1)";
        // Cuts the brackets off "[00:01.000]" to leave the nine characters "00:01.000", which the
        // enhanced form wraps in angle brackets.
        enhanced += "<" + clock(1000 + i).substr(1, 9) + ">a";
        inline_words += clock(1000 + i) + "a";
    }
    // In the two LRC forms a word ends where the next time stands, so a closing time is needed to
    // end the last word at 1000 + 20000 = 21000.
    enhanced += "<" + clock(1000 + n).substr(1, 9) + ">";
    inline_words += clock(1000 + n);
    const struct {
        const char* name;
        std::vector<ParsedLyricLine> lines;
        std::uint32_t first_word_start;
    } cases[] = {
        {"QRC", convert_format_lines(lyric_parse_qrc(qrc), LyricSourceFormat::Qrc), 0},
        {"YRC", convert_format_lines(lyric_parse_yrc(yrc), LyricSourceFormat::Yrc), 0},
        {"LYS", convert_format_lines(lyric_parse_lys(lys), LyricSourceFormat::Lys), 0},
        {"enhanced LRC", parse_lrc_lyrics(enhanced), 1000},
        {"inline word times", parse_lrc_lyrics(inline_words), 1000},
    };
    for (const auto& c : cases) {
        // The inline times must be read as word times of a single line, unlike the leading tags
        // above, which give a line each.
        ASSERT_EQ(c.lines.size(), 1u) << c.name;
        const auto& l = c.lines[0];
        EXPECT_EQ(l.text, repeated("a", n)) << c.name;
        ASSERT_TRUE(l.words) << c.name;
        ASSERT_EQ(l.words->size(), n) << c.name;
        EXPECT_EQ(l.words->front().start_ms, c.first_word_start) << c.name;
        EXPECT_EQ(l.words->back().end_ms, c.first_word_start + n) << c.name;
    }
    // Openings that begin no word time give no words and no line.
    EXPECT_TRUE(lyric_parse_qrc("[0,100]" + repeated("(", n)).front().words.empty());
    EXPECT_EQ(dump_lines(convert_format_lines(lyric_parse_qrc("[0,100]" + repeated("(1,", n)),
                                              LyricSourceFormat::Qrc)),
              "");
}

}  // namespace
}  // namespace tavro::lyrics
