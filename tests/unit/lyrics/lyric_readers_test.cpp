// Every reader against the example texts: input text and the lines it must give.
#include <gtest/gtest.h>

#include "lyric_line_dump.h"
#include "music/lyrics/eslrc_preparation.h"
#include "music/lyrics/format_line_conversion.h"
#include "music/lyrics/lrc_reader.h"
#include "music/lyrics/lyric_format_parser.h"
#include "music/lyrics/ttml_reader.h"

namespace tavro::lyrics {
namespace {

using testing::dump_lines;

// Picks the route a table row takes through run(). Eslrc is the one value that needs a preparation
// step first.
enum class Reader { Lrc, Ttml, Qrc, Yrc, Lys, Eslrc };

// Gives each reader the same result type so that one table can cover them all. The LRC and TTML
// readers already return finished lines. The word formats return lines of their own kind, which
// convert_format_lines turns into ParsedLyricLine, and the format passed there must match the
// parser used, because it is the label expected in the dump.
std::vector<ParsedLyricLine> run(Reader reader, const std::string& text) {
    switch (reader) {
        case Reader::Lrc:
            return parse_lrc_lyrics(text);
        case Reader::Ttml:
            return parse_ttml_lyrics(text);
        case Reader::Qrc:
            return convert_format_lines(lyric_parse_qrc(text), LyricSourceFormat::Qrc);
        case Reader::Yrc:
            return convert_format_lines(lyric_parse_yrc(text), LyricSourceFormat::Yrc);
        case Reader::Lys:
            return convert_format_lines(lyric_parse_lys(text), LyricSourceFormat::Lys);
        // Takes the two-step route: each line is prepared first, then the joined text goes through
        // lyric_parse_lrc and is labelled Eslrc. Preparation puts an invisible separator between
        // neighbouring tags, which is why the row for [00:01.00][00:05.00]Hello[00:06.00] expects
        // that mark in its text and a line start of 1000 rather than 5000.
        case Reader::Eslrc: {
            const auto lines = prepare_eslrc_lines(text);
            std::string joined;
            // The line feed goes before each line but the first, so the joined text has no line
            // end that preparation did not give. Blank lines must stay in, since the source index
            // counts them.
            for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? "\n" : "") + lines[i];
            return convert_format_lines(lyric_parse_lrc(joined), LyricSourceFormat::Eslrc);
        }
    }
    // Reached only by a value outside the enum, as each named reader returns above.
    return {};
}

// One row of the table. The name serves only to identify a failing row. The expected text must
// match the dump exactly, including the line feed after each line, and it is empty when the reader
// must give no lines.
struct Case {
    const char* name;
    Reader reader;
    std::string text;
    std::string lines;  // dump_lines of the result
};

// Named constants keep these two invisible characters readable in the table. Cleaning treats them
// differently: a plain line loses U+200B but keeps U+2063, while enhanced LRC words lose both.
// They must stay above kCases, whose strings are built from them at start-up, because objects in
// one file are initialised in the order of their definitions.
const std::string kZwsp = "\u200B";
const std::string kSep = "\u2063";

const Case kCases[] = {
    // LRC: plain lines
    {"tag lines give nothing", Reader::Lrc, "[ar:Someone]\n[ti:Title]\n[offset:+500]\n", ""},
    {"minutes:seconds:hundredths is no tag", Reader::Lrc, "[00:01:50]x", ""},
    {"minutes above 59", Reader::Lrc, "[120:00.00]x", "7200000-7205000 lrc #0 \"x\"\n"},
    {"blank lines take a number", Reader::Lrc, "\n \n[00:01.00]a\n", "1000-6000 lrc #2 \"a\"\n"},
    {"only time tags", Reader::Lrc, "[00:01.00][00:02.00]", ""},
    {"two equal tags", Reader::Lrc, "[00:01.00][00:01.00]x",
     "1000-6000 lrc #0 \"x\"\n1000-6000 lrc #0.001 \"x\"\n"},
    {"third tag of line 3", Reader::Lrc, "\n\n\n[00:01.00][00:02.00][00:03.00]x",
     "1000-6000 lrc #3 \"x\"\n2000-7000 lrc #3.001 \"x\"\n3000-8000 lrc #3.002 \"x\"\n"},
    {"translation prefix", Reader::Lrc, "[00:01.00][tr]Hello",
     "1000-6000 lrc #0 \"Hello\" prefix=translation\n"},
    {"prefixes in any case and Chinese forms", Reader::Lrc,
     "[00:01.00][TRANSLATION] Hi\n[00:02.00]罗马音：ni hao\n[00:03.00]【音译】a",
     "1000-6000 lrc #0 \"Hi\" prefix=translation\n2000-7000 lrc #1 \"ni hao\" prefix=roman\n"
     "3000-8000 lrc #2 \"a\" prefix=roman\n"},
    {"only a prefix", Reader::Lrc, "[00:01.00]翻译：", ""},
    {"text before the first tag", Reader::Lrc, "x[00:01.00]a", ""},
    {"brackets that are no tag stay", Reader::Lrc, "[00:01.00]Hello [chorus]",
     "1000-6000 lrc #0 \"Hello [chorus]\"\n"},
    {"blanks at the ends of a tag", Reader::Lrc, "[ 01:00.00 ]x", "60000-65000 lrc #0 \"x\"\n"},
    {"blank inside a number", Reader::Lrc, "[0: 00.45]x", ""},
    {"an opening bracket inside a non-tag", Reader::Lrc, "[[0:01]x", ""},
    {"zero-width space goes, invisible separator stays in plain lines", Reader::Lrc,
     "[00:01.00]" + kZwsp + " a" + kZwsp + "b" + kSep + "c ",
     "1000-6000 lrc #0 \"ab" + kSep + "c\"\n"},
    {"last tag before the end of time", Reader::Lrc, "[71582:47.295]x",
     "4294967295-4294967295 lrc #0 \"x\"\n"},
    {"a total above 32 bits is no timestamp", Reader::Lrc, "[71582:47.296]x", ""},
    // LRC: enhanced lines
    {"enhanced line", Reader::Lrc, "[00:01.00]<00:01.00>Hel<00:01.50>lo<00:02.00>",
     "1000-2000 enhanced_lrc #0 \"Hello\" words=\"Hel\"1000-1500,\"lo\"1500-2000\n"},
    {"text before the first angle tag makes it plain", Reader::Lrc,
     "[00:01.00]x<00:01.00>Hi<00:02.00>", "1000-6000 lrc #0 \"x<00:01.00>Hi<00:02.00>\"\n"},
    {"text before the line tag is ignored", Reader::Lrc, "Hi [00:01.00]<00:01.00>a<00:02.00>",
     "1000-2000 enhanced_lrc #0 \"a\" words=\"a\"1000-2000\n"},
    {"word tags running backwards", Reader::Lrc, "[00:05.00]<00:05.00>a<00:03.00>b<00:04.00>",
     "5000-5000 enhanced_lrc #0 \"ab\" words=\"a\"5000-5000,\"b\"3000-4000\n"},
    {"enhanced words keep blanks, lose invisible marks", Reader::Lrc,
     "[00:01.00] <00:01.00>a" + kSep + " <00:01.50>b" + kZwsp + "<00:02.00>tail",
     "1000-2000 enhanced_lrc #0 \"a b\" words=\"a \"1000-1500,\"b\"1500-2000\n"},
    {"enhanced line of blanks keeps an empty text", Reader::Lrc, "[00:01.00]<00:01.00> <00:02.00>",
     "1000-2000 enhanced_lrc #0 \"\" words=\" \"1000-2000\n"},
    // LRC: square-bracket word times
    {"inline word line", Reader::Lrc, "[00:01.00]Hello [00:02.00]World[00:03.00]",
     "1000-3000 eslrc #0 \"Hello World\" words=\"Hello \"1000-2000,\"World\"2000-3000\n"},
    {"text after the last tag is lost", Reader::Lrc, "[00:01.00]Hello [00:02.00]World",
     "1000-2000 eslrc #0 \"Hello\" words=\"Hello \"1000-2000\n"},
    {"inline line starts at its first word", Reader::Lrc, "[00:01.00][00:02.00]Hi[00:03.00]",
     "2000-3000 eslrc #0 \"Hi\" words=\"Hi\"2000-3000\n"},

    // TTML
    {"no paragraph", Reader::Ttml, "<tt><body></body></tt>", ""},
    {"paragraph without begin keeps its ordinal", Reader::Ttml,
     "<tt><p><span begin=\"1s\">x</span></p><p begin=\"2s\">b</p></tt>",
     "2000-7000 ttml #1 \"b\"\n"},
    {"begin forms", Reader::Ttml,
     "<p begin=\"12.5s\">a</p><p begin=\"1500ms\" end=\"1.75s\">b</p><p begin=\"0:01.5\">c</p>"
     "<p begin=\"00:00:01.500\">d</p><p begin='1s'>e</p><P begin=\"1s\">f</P>"
     "<tt:p begin=\"1s\">g</tt:p>",
     "12500-17500 ttml #0 \"a\"\n1500-1750 ttml #1 \"b\"\n1500-6500 ttml #2 \"c\"\n"},
    {"unreadable end gives begin + 5000; an early end passes", Reader::Ttml,
     "<p begin=\"1s\" end=\"soon\">a</p><p begin=\"3s\" END=\"2s\">b</p>",
     "1000-6000 ttml #0 \"a\"\n3000-2000 ttml #1 \"b\"\n"},
    {"span times ignored, text between spans kept", Reader::Ttml,
     "<p begin=\"1s\"><span begin=\"5s\">Hel</span><span>lo</span> <span>you</span></p>",
     "1000-6000 ttml #0 \"Hello you\"\n"},
    {"inner line feeds and indentation stay", Reader::Ttml, "<p begin=\"1s\">\n  a\n  b\n</p>",
     "1000-6000 ttml #0 \"a\n  b\"\n"},
    {"roles in any case", Reader::Ttml,
     "<p begin=\"1s\">Hi<span ttm:role=\"X-Translation\">你好</span>"
     "<span ttm:role=\"x-roman\">ni hao</span><span ttm:role=\"x-singer\">there</span> !</p>",
     "1000-6000 ttml #0 \"Hithere !\" tr=\"你好\" roman=\"ni hao\"\n"},
    {"only a translation", Reader::Ttml,
     "<p begin=\"1s\"><span ttm:role=\"translation\">T</span></p>",
     "1000-6000 ttml #0 \"\" tr=\"T\"\n"},
    {"the later non-empty translation wins", Reader::Ttml,
     "<p begin=\"1s\">m<span ttm:role=\"translation\">A</span>"
     "<span ttm:role=\"translation\">B</span><span ttm:role=\"translation\"> </span></p>",
     "1000-6000 ttml #0 \"m\" tr=\"B\"\n"},
    {"nested spans end at the first closing tag", Reader::Ttml,
     "<p begin=\"1s\">Main<span ttm:role=\"translation\">T1<span>inner</span> rest</span></p>",
     "1000-6000 ttml #0 \"Main rest\" tr=\"T1inner\"\n"},
    {"a prefix on the main text", Reader::Ttml, "<p begin=\"1s\">[tr]Hello</p>",
     "1000-6000 ttml #0 \"Hello\" prefix=translation\n"},
    {"entities stay", Reader::Ttml,
     "<p begin=\"1s\">a &amp; b<span ttm:role=\"roman\">&lt;r&gt;</span></p>",
     "1000-6000 ttml #0 \"a &amp; b\" roman=\"&lt;r&gt;\"\n"},
    {"an empty paragraph is skipped", Reader::Ttml,
     "<p begin=\"1s\"> <br/> </p><p begin=\"2s\">x</p>", "2000-7000 ttml #1 \"x\"\n"},

    // QRC
    {"qrc words", Reader::Qrc, "[1000,2000]Hel(1000,300)lo (1300,200)world(1500,500)",
     "1000-2000 qrc #0 \"Hello world\" words=\"Hel\"1000-1300,\"lo "
     "\"1300-1500,\"world\"1500-2000\n"},
    {"a '(' that begins no word time is text", Reader::Qrc, "[0,100]Hi (there)(0,50)",
     "0-50 qrc #0 \"Hi (there)\" words=\"Hi (there)\"0-50\n"},
    {"metadata and indented lines are skipped", Reader::Qrc,
     "[ti:Song]\n [0,10]a(0,10)\n[0,10]b(0,10)tail", "0-10 qrc #0 \"b\" words=\"b\"0-10\n"},
    {"lines ordered by their first word", Reader::Qrc,
     "[5000,100]b(5000,100)\n[1000,100]a(1000,100)",
     "1000-1100 qrc #0 \"a\" words=\"a\"1000-1100\n5000-5100 qrc #1 \"b\" words=\"b\"5000-5100\n"},
    {"a sum past 64 bits is no word time", Reader::Qrc, "[0,0]a(18446744073709551615,1)b(5,5)",
     "5-10 qrc #0 \"a(18446744073709551615,1)b\" words=\"a(18446744073709551615,1)b\"5-10\n"},
    {"times are clamped", Reader::Qrc, "[0,0]a(70000000,5)",
     "60039999-60039999 qrc #0 \"a\" words=\"a\"60039999-60039999\n"},
    {"a header number past 64 bits", Reader::Qrc, "[18446744073709551616,0]a(0,1)", ""},

    // YRC
    {"yrc words", Reader::Yrc, "[0,900](0,300,0)Hi (300,600,0)you",
     "0-900 yrc #0 \"Hi you\" words=\"Hi \"0-300,\"you\"300-900\n"},
    {"the tag must end in ,0)", Reader::Yrc, "[0,900](0,300,1)Hi", ""},
    {"reading stops at a '(' in the text", Reader::Yrc, "[0,900](0,300,0)Hi (there)",
     "0-300 yrc #0 \"Hi\" words=\"Hi \"0-300\n"},
    {"qrc text gives no yrc line", Reader::Yrc, "[1000,2000]Hel(1000,300)lo(1300,200)", ""},

    // LYS
    {"lys words", Reader::Lys, "[4]Hey (0,400)you(400,300)",
     "0-700 lys #0 \"Hey you\" words=\"Hey \"0-400,\"you\"400-700\n"},
    {"a property above 255", Reader::Lys, "[300]Hey (0,400)", ""},

    // ESLRC
    {"eslrc words", Reader::Eslrc, "[00:01.00]Hel[00:01.50]lo[00:02.00]",
     "1000-2000 eslrc #0 \"Hello\" words=\"Hel\"1000-1500,\"lo\"1500-2000\n"},
    {"a plain line is skipped", Reader::Eslrc, "[00:01.00]Hello", ""},
    {"fraction digits", Reader::Eslrc, "[00:01.5]x[00:02.25]",
     "1500-2250 eslrc #0 \"x\" words=\"x\"1500-2250\n"},
    {"a run of tags gets the invisible separator", Reader::Eslrc,
     "[00:01.00][00:05.00]Hello[00:06.00]",
     "1000-6000 eslrc #0 \"" + kSep + "Hello\" words=\"Hello\"5000-6000\n"},
    {"words of zero-width spaces only", Reader::Eslrc, "[00:01.00]" + kZwsp + "[00:02.00]", ""},
    {"words of invisible separators only", Reader::Eslrc, "[00:01.00]" + kSep + "[00:02.00]",
     "1000-2000 eslrc #0 \"" + kSep + "\"\n"},
    {"a line that is only a tag", Reader::Eslrc, "[00:01.00]", ""},
    {"line index counts dropped lines", Reader::Eslrc, "[00:01.00]\n[00:02.00]a[00:03.00]",
     "2000-3000 eslrc #1 \"a\" words=\"a\"2000-3000\n"},
};

// The expectation is not fatal, so one run reports each failing row by name instead of stopping at
// the first. A new reader rule can be covered by adding a row, without touching this loop.
TEST(LyricReaders, GiveTheExampleLines) {
    for (const auto& c : kCases) {
        EXPECT_EQ(dump_lines(run(c.reader, c.text)), c.lines) << c.name;
    }
}

// Guards against a word format claiming text that belongs to another reader, which would add a
// false candidate. The last LRC line is the hard one for Eslrc: its two tags run into text, so
// preparation puts a separator between them, but no tag closes "World" and the result must still
// be empty.
TEST(LyricReaders, WordFormatReadersFindNothingInLrcOrTtml) {
    const std::string lrc = "[ti:x]\n[00:01.00]Hello\n[00:02.00][00:03.00]World\n";
    const std::string ttml = "<tt><body><p begin=\"1s\" end=\"2s\">Hi</p></body></tt>";
    for (const auto& text : {lrc, ttml}) {
        for (auto r : {Reader::Qrc, Reader::Yrc, Reader::Lys, Reader::Eslrc}) {
            EXPECT_EQ(dump_lines(run(r, text)), "") << text;
        }
    }
}

// A lone carriage return is not a line end for these parsers, yet nothing after it on the same
// line is read. In the QRC text b(1,1) is therefore lost, while the \r\n that follows does end the
// line and lets c be read as the second one.
TEST(LyricReaders, AnInnerCarriageReturnStopsTheWordFormats) {
    const auto qrc = lyric_parse_qrc("[0,0]a(0,1)\rb(1,1)\r\n[0,0]c(2,1)");
    // The size check is fatal because the lines below index into the result and would read past
    // its end if it were shorter.
    ASSERT_EQ(qrc.size(), 2u);
    EXPECT_EQ(qrc[0].words.size(), 1u);
    EXPECT_EQ(qrc[1].words.front().text, "c");
    // YRC puts the time before the word, so the carriage return comes directly after the text "a".
    // The word must be kept, and without the carriage return in it.
    const auto yrc = lyric_parse_yrc("[0,0](0,1,0)a\r(1,1,0)b");
    ASSERT_EQ(yrc.size(), 1u);
    ASSERT_EQ(yrc[0].words.size(), 1u);
    EXPECT_EQ(yrc[0].words[0].text, "a");
    EXPECT_EQ(yrc[0].end, 1u);
}

// The reader that prepares each line as it reads it gives what reading the whole prepared text
// gives: the example texts, and line ends where a split of the joined lines could differ.
TEST(LyricReaders, EslrcReadLineByLineMatchesThePreparedText) {
    // These texts put the two routes under strain at their line ends: a lone \r, \r\r\n, blank
    // lines that shift the index, and a separator or wide blank after the last tag. The empty text
    // and the single line feed check that neither route makes up a line.
    std::vector<std::string> texts = {
        "[00:01.00][00:02.00]a[00:03.00]\r\r\n[00:04.00]b[00:05.00]\r",
        "[00:01.00][00:02.00]\r[00:03.00]\n\n\n[00:04.00]b[00:05.00]\n",
        "\r\n\r\n[00:01.00]a[00:02.00]" + kSep + "\r",
        "[00:01.00]a[00:02.00] \u3000\n",
        "",
        "\n",
    };
    // Taking the rows from the table means that a new Eslrc row is checked on both routes without
    // a second edit.
    for (const auto& c : kCases) {
        if (c.reader == Reader::Eslrc) texts.push_back(c.text);
    }
    // Both sides go through the same conversion and dump, so a difference can only come from the
    // reading itself. The two results are compared with each other and not with a fixed text; for
    // the rows taken from the table, the first test checks the values.
    for (const auto& text : texts) {
        EXPECT_EQ(
            dump_lines(convert_format_lines(lyric_parse_eslrc(text), LyricSourceFormat::Eslrc)),
            dump_lines(run(Reader::Eslrc, text)))
            << text;
    }
}

// A run of n tags gets n - 1 separators, one between each pair, so three tags before "y" get two.
// The run must lead into a character other than a square bracket, or the line stays as it was. A
// tag inside a broken one still counts, since the scan can start again at a later '['.
TEST(EslrcPreparation, RewritesOnlyRunsThatLeadIntoText) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"[00:01.00][00:05.00]Hello[00:06.00]", "[00:01.00]" + kSep + "[00:05.00]Hello[00:06.00]"},
        {"x[00:01][00:02][00:03]y", "x[00:01]" + kSep + "[00:02]" + kSep + "[00:03]y"},
        {"[00:01.00][00:02.00]", "[00:01.00][00:02.00]"},          // the run ends the line
        {"[00:01.00][00:02.00][x]", "[00:01.00][00:02.00][x]"},    // followed by '['
        {"[00:01.00][00:02.00]]", "[00:01.00][00:02.00]]"},        // followed by ']'
        {"[00:01.00]a[00:02.00]b", "[00:01.00]a[00:02.00]b"},      // runs of one
        {"[[00:01][00:02]a", "[[00:01]" + kSep + "[00:02]a"},      // starts at the second '['
        {"[00:01.[x][00:02]a", "[00:01.[x]" + kSep + "[00:02]a"},  // a '[' inside a tag
        {"[00:01.[00:02][00:03]a", "[00:01.[00:02]" + kSep + "[00:03]a"},
    };
    for (const auto& c : cases) EXPECT_EQ(join_time_tag_runs(c.in), c.out) << c.in;

    // The result is the tag as written, brackets included, and not its time in milliseconds. It
    // has to stand at the very first character, so a single letter before it gives nothing, and a
    // metadata tag such as [ti:x] is not taken for a time.
    EXPECT_EQ(parse_leading_time_tag("[01:02.03]x"), "[01:02.03]");
    EXPECT_FALSE(parse_leading_time_tag("x[01:02.03]"));
    EXPECT_FALSE(parse_leading_time_tag("[ti:x]"));
    // A \r\n pair is one line end, and the final line feed does not start an empty third line.
    EXPECT_EQ(prepare_eslrc_lines("a\r\nb\n"), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace tavro::lyrics
