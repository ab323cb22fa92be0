// The engine's reader half: normalisation, the encrypted-form test, candidates and the choice.
#include <zlib.h>

#include <gtest/gtest.h>

#include "lyric_line_dump.h"
#include "music/lyrics/lyrics_engine.h"
#include "support/zlib/inflate.h"

namespace tavro::lyrics {
namespace {

using testing::dump_lines;

// Keeps order and duplicates, so a comparison checks which candidates exist, how many there are
// and in what order.
std::vector<LyricSourceFormat> formats_of(const std::vector<LyricParseCandidate>& candidates) {
    std::vector<LyricSourceFormat> out;
    for (const auto& c : candidates) out.push_back(c.format);
    return out;
}

// Normalises first, as the readers expect, and passes a default-made decoder, so encrypted text
// plays no part in the tests that use it.
std::vector<LyricParseCandidate> candidates_for(const std::string& raw) {
    return collect_parse_candidates(normalize_lyrics_text(raw), QrcDecoder());
}

ParsedLyricLine line_at(std::uint32_t start, std::uint32_t end, double index = 0) {
    ParsedLyricLine l;
    l.text = "x";
    l.start_ms = start;
    l.end_ms = end;
    l.source_index = index;
    return l;
}

TEST(LyricsNormalization, DeletesByteOrderMarksAndUnifiesLineBreaks) {
    EXPECT_EQ(normalize_lyrics_text("\uFEFFa\r\nb\rc\n\uFEFF"), "a\nb\nc\n");
    EXPECT_EQ(normalize_lyrics_text("x\r\r\ny"), "x\n\ny");
    EXPECT_EQ(normalize_lyrics_text("x\r\uFEFF\ny"), "x\ny");
    EXPECT_EQ(normalize_lyrics_text("a\tb\u200B\n\n"), "a\tb\u200B\n\n");
}

// The count must be even and above 64: 64 digits fail, 65 fail and 66 pass. White space is dropped
// before counting, including U+3000 and U+00A0, and a single other character such as "g" rejects
// the whole text.
TEST(EncryptedQrcTest, CountsHexDigitsWithoutWhiteSpace) {
    const std::string d64(64, 'a');
    EXPECT_FALSE(is_encrypted_qrc_text(d64));
    EXPECT_FALSE(is_encrypted_qrc_text(d64 + "F"));
    EXPECT_TRUE(is_encrypted_qrc_text(d64 + "0F"));
    EXPECT_EQ(encrypted_qrc_hex(" " + d64.substr(0, 30) + "\n\t" + d64.substr(30) + "\u3000" +
                                "0F\u00A0\n"),
              d64 + "0F");
    EXPECT_FALSE(is_encrypted_qrc_text(d64.substr(1) + "g0F"));
    EXPECT_FALSE(is_encrypted_qrc_text(d64 + "0F\u200B"));  // not White_Space
    EXPECT_FALSE(is_encrypted_qrc_text(""));
}

// The gate looks for "<tt" in the text, so the upper-case form leaves no candidate even though its
// paragraph is well formed. Passing the gate is not enough either: the LRC line that mentions <tt>
// has no paragraph, so only the LRC candidate remains.
TEST(LyricsEngine, RunsTheTtmlReaderOnlyForLowerCaseTt) {
    const std::string body = "><p begin=\"1s\">x</p>";
    EXPECT_EQ(formats_of(candidates_for("<tt" + body)),
              std::vector<LyricSourceFormat>{LyricSourceFormat::Ttml});
    EXPECT_TRUE(candidates_for("<TT" + body).empty());
    EXPECT_EQ(formats_of(candidates_for("[00:01.00]<tt> is text")),
              std::vector<LyricSourceFormat>{LyricSourceFormat::Lrc});
    EXPECT_TRUE(candidates_for("").empty());
}

TEST(LyricsEngine, KeepsOneCandidatePerReaderInReaderOrder) {
    // Lines that two readers each read: an inline word line (LRC and ESLRC).
    const auto c = candidates_for("[00:01.00]a[00:02.00]b[00:03.00]\n[0,10]q(0,10)\n");
    // The order is that of the readers, as the QRC line comes last in the text but first here. A
    // candidate is named after its reader, so the third one is Lrc although that reader labels an
    // inline word line as eslrc.
    EXPECT_EQ(formats_of(c),
              (std::vector<LyricSourceFormat>{LyricSourceFormat::Qrc, LyricSourceFormat::Eslrc,
                                              LyricSourceFormat::Lrc}));
}

// An end before the next start is moved up to it, so 1500 becomes 4000, but an end already past it
// is left alone and lines may overlap. The last line has no successor and gets its start plus
// 5000. That sum stops at the 32-bit limit: 4294962300 + 5000 would be 4294967300 and is held at
// 4294967295.
TEST(ParseCandidates, AreSortedAndTheirEndsFixed) {
    const struct {
        const char* name;
        std::vector<ParsedLyricLine> lines;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;  // start, end after fixing
    } cases[] = {
        {"stretched to the next start",
         {line_at(1000, 1500), line_at(4000, 4000)},
         {{1000, 4000}, {4000, 9000}}},
        {"an overlap is kept", {line_at(0, 5000), line_at(3000, 3000)}, {{0, 5000}, {3000, 8000}}},
        {"the last line lasts 5000 ms", {line_at(10000, 10200)}, {{10000, 15000}}},
        {"saturating at the end of time",
         {line_at(4294962300u, 4294962300u)},
         {{4294962300u, 4294967295u}}},
        {"sorted by start", {line_at(3000, 0), line_at(1000, 0)}, {{1000, 3000}, {3000, 8000}}},
    };
    for (const auto& c : cases) {
        std::vector<LyricParseCandidate> list;
        push_parse_candidate(list, LyricSourceFormat::Lrc, c.lines);
        ASSERT_EQ(list.size(), 1u) << c.name;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
        for (const auto& l : list[0].lines) got.emplace_back(l.start_ms, l.end_ms);
        EXPECT_EQ(got, c.spans) << c.name;
    }

    // Equal starts: by source index, then the shorter first.
    std::vector<LyricParseCandidate> list;
    // The first two lines keep their ends, because the next start is also 1000 and lies before
    // them. Only the last line is stretched, to 1000 + 5000 = 6000.
    push_parse_candidate(list, LyricSourceFormat::Lrc,
                         {line_at(1000, 2000, 2), line_at(1000, 3000, 1), line_at(1000, 1500, 1)});
    EXPECT_EQ(dump_lines(list[0].lines),
              "1000-1500 lrc #1 \"x\"\n1000-3000 lrc #1 \"x\"\n1000-6000 lrc #2 \"x\"\n");

    push_parse_candidate(list, LyricSourceFormat::Yrc, {});
    EXPECT_EQ(list.size(), 1u);  // an empty reader result leaves no candidate
}

// Makes a candidate directly, without the sorting and end fixing of push_parse_candidate, so that
// only the line count, words, translation and format differ between candidates.
LyricParseCandidate candidate(LyricSourceFormat format, std::size_t lines, bool words,
                              bool translation) {
    LyricParseCandidate c;
    c.format = format;
    for (std::size_t i = 0; i < lines; ++i) {
        auto l = line_at(static_cast<std::uint32_t>(i * 1000), 0);
        if (words) l.words = std::vector<LyricWord>{{"x", 0, 1, std::nullopt}};
        if (translation) l.translation = "t";
        c.lines.push_back(std::move(l));
    }
    return c;
}

TEST(ParseCandidates, AreChosenByScoreThenLinesThenFormat) {
    using F = LyricSourceFormat;
    // The winner is recognised by its number of lines, so the candidates in one list need
    // different sizes for the check to mean anything.
    auto chosen_size = [](std::vector<LyricParseCandidate> list) {
        return choose_parse_candidate(std::move(list)).size();
    };
    // Ten worded lines (20) lose to thirty translated lines (30).
    EXPECT_EQ(chosen_size({candidate(F::Yrc, 10, true, false), candidate(F::Lrc, 30, false, true)}),
              30u);
    // Words count 2 for a line and a translation 1, so ten lines with both score 10 * 3 = 30.
    EXPECT_EQ(candidate_score(candidate(F::Yrc, 10, true, true)), 30);
    // Twelve plain lines beat eleven, whatever the formats.
    EXPECT_EQ(
        chosen_size({candidate(F::Ttml, 11, false, false), candidate(F::Lrc, 12, false, false)}),
        12u);
    EXPECT_EQ(chosen_size({}), 0u);

    // Full ties of score and lines go by format priority: ttml, yrc, qrc, lys, eslrc, lrc.
    const F order[] = {F::Ttml, F::Yrc, F::Qrc, F::Lys, F::Eslrc, F::Lrc};
    // Score and lines are equal in each pair, which leaves the format to decide. A negative result
    // means that the first argument ranks ahead.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        EXPECT_TRUE(compare_parse_candidates(candidate(order[i], 3, true, false),
                                             candidate(order[i + 1], 3, true, false)) < 0)
            << json_name(order[i]);
    }
    EXPECT_GT(format_priority(F::EnhancedLrc), format_priority(F::Ttml));

    // A full tie keeps the candidate appended first.
    auto first = candidate(F::Qrc, 2, false, false);
    // The two candidates are equal in all that the comparison looks at, so a changed text is what
    // shows which one was kept.
    auto second = candidate(F::Qrc, 2, false, false);
    second.lines[0].text = "second";
    EXPECT_EQ(choose_parse_candidate({first, second})[0].text, "x");
}

// Runs the whole path from raw text to chosen lines. The end of 2500 on the last TTML line is
// raised to 2000 + 5000 = 7000, while the first line keeps its 6000, which is past the next start.
// In the LRC text the lines are sorted by time but keep the index of their place in the source, so
// #1 comes before #0.
TEST(LyricsEngine, ChoosesTheTranslatedTtmlOverTheSameLinesAsLrc) {
    const std::string ttml =
        "<tt><p begin=\"1s\">a<span ttm:role=\"translation\">A</span></p>"
        "<p begin=\"2s\" end=\"2.5s\">b</p></tt>";
    EXPECT_EQ(dump_lines(read_lyric_lines(ttml)),
              "1000-6000 ttml #0 \"a\" tr=\"A\"\n2000-7000 ttml #1 \"b\"\n");
    EXPECT_EQ(dump_lines(read_lyric_lines("\uFEFF[00:02.00]b\r\n[00:01.00]a\r\n")),
              "1000-6000 lrc #1 \"a\"\n2000-7000 lrc #0 \"b\"\n");
}

// The injected cipher of these tests: XOR with one byte.
std::string xor_bytes(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(c ^ 0x5A);
    return out;
}

std::string compressed(const std::string& text) {
    // compressBound gives the worst-case size for the buffer. compress then overwrites it with the
    // bytes really written, and the resize below cuts the rest.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    EXPECT_EQ(
        compress(reinterpret_cast<Bytef*>(out.data()), &size,
                 reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size())),
        Z_OK);
    out.resize(size);
    return out;
}

std::string to_hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The bytes are read as unsigned so that values from 0x80 up do not turn negative and index
    // outside the digit table.
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

TEST(EncryptedQrc, IsDecryptedInflatedAndReadAsQrc) {
    const std::string qrc =
        "<QrcInfos>\r\n[ti:x]\r\n[1000,1000]Hel(1000,500)lo(1500,500)\r\n[0,500]a(0,500)\"/>";
    std::string hex = to_hex(xor_bytes(compressed(qrc)));
    // Puts a line feed after every 40 digits to show that white space is dropped before decoding.
    // The step is 41 because each insertion shifts the rest by one.
    for (std::size_t at = 40; at < hex.size(); at += 41) hex.insert(at, "\n");
    // Binds the cipher to qrc_lyric_decode, which gives the one-argument decoder that the engine
    // takes.
    const QrcDecoder decoder = [](std::string_view h) {
        return qrc_lyric_decode(
            h, [](std::string_view e) -> std::optional<std::string> { return xor_bytes(e); });
    };
    // Line "a" comes second in the text but is #0, since QRC lines are numbered after sorting. Its
    // line end is raised from 500 to the next start at 1000, while the end of its word stays at
    // 500. The markup around the lyric lines leaves no trace.
    EXPECT_EQ(dump_lines(read_lyric_lines(hex, decoder)),
              "0-1000 qrc #0 \"a\" words=\"a\"0-500\n"
              "1000-6000 qrc #1 \"Hello\" words=\"Hel\"1000-1500,\"lo\"1500-2000\n");

    // Without a cipher the hexadecimal text leaves no candidate at all.
    EXPECT_TRUE(read_lyric_lines(hex).empty());
    // Even a plain compressed stream is not read when there is no cipher.
    EXPECT_EQ(qrc_lyric_decode(to_hex(compressed(qrc))), "");
}

// Each kind of failure gives the empty text rather than an error: bad digits, bytes that are no
// stream, or a cipher that returns nothing. Bad UTF-8 is milder, as only the broken byte is
// replaced by U+FFFD and the text around it is kept.
TEST(EncryptedQrc, DecodingNeverFails) {
    const QrcCipher identity = [](std::string_view e) { return std::string(e); };
    EXPECT_EQ(qrc_lyric_decode(to_hex(compressed("a\xff")), identity), "a\uFFFD");
    EXPECT_EQ(qrc_lyric_decode("0g", identity), "");                // not hexadecimal
    EXPECT_EQ(qrc_lyric_decode(to_hex("not zlib"), identity), "");  // not a stream
    EXPECT_EQ(qrc_lyric_decode(to_hex(compressed("x")),
                               [](std::string_view) { return std::optional<std::string>(); }),
              "");
    // A stream that inflates past the cap gives the empty text, not a cut one.
    const std::string bomb = compressed(std::string(kMaxQrcTextBytes + 1, '['));
    // Confirms that the input is tiny, so the rejection below has to come from the inflated size
    // and not from the size of the input.
    EXPECT_LT(bomb.size(), 20000u);
    EXPECT_EQ(qrc_lyric_decode(to_hex(bomb), identity), "");
}

// The cap is inclusive: 1000 bytes fit a cap of 1000 and fail at 999. Cutting three bytes only
// damages the four-byte checksum at the end of a zlib stream, so the stream is refused although
// its data is complete. Bytes after a finished stream are ignored.
TEST(BoundedInflate, StopsAtTheCapAndAtBrokenStreams) {
    const std::string text(1000, 'x');
    const std::string z = compressed(text);
    EXPECT_EQ(zlib::inflate_bounded(z, 1000), text);
    EXPECT_EQ(zlib::inflate_bounded(z, 999), std::nullopt);
    EXPECT_EQ(zlib::inflate_bounded(z.substr(0, z.size() - 3), 1000), std::nullopt);
    EXPECT_EQ(zlib::inflate_bounded(z + "trailing", 1000), text);
    EXPECT_EQ(zlib::inflate_bounded("", 1000), std::nullopt);
}

}  // namespace
}  // namespace tavro::lyrics
