/*
 * Builds small WAVE files byte by byte in memory and reads their tags through the fallback reader.
 * The helpers nest: sub-chunks go into an INFO list, lists and other chunks into a RIFF file, and
 * an ID3 block can stand before the file or inside a chunk. The tests cover text decoding, the
 * order of the tags found, and input whose declared sizes exceed the data.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "music/tags/info_text.h"
#include "music/tags/riff_walker.h"
#include "music/tags/wave_fallback.h"

using namespace tavro::tags;

namespace {

std::string le32(std::uint32_t v) {
    return {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
}
// The size field holds the body length without the padding: "abc" declares 3 but takes 8 + 3 + 1 =
// 12 bytes, because RIFF chunks start on even offsets.
std::string chunk(const std::string& id, const std::string& body) {
    return id + le32(static_cast<std::uint32_t>(body.size())) + body +
           (body.size() % 2 ? std::string(1, '\0') : "");
}
// The RIFF size leaves out its own 8-byte header but counts the 4 bytes of "WAVE".
std::string riff(const std::string& chunks) {
    return "RIFF" + le32(4 + chunks.size()) + "WAVE" + chunks;
}
std::string info(const std::string& subchunks) {
    return chunk("LIST", "INFO" + subchunks);
}

// A minimal ID3v2.3 tag with one Latin-1 TIT2 frame, padded to `total` bytes.
std::string id3(const std::string& title, std::size_t total = 0) {
    // The frame size counts the encoding byte before the title, hence the + 1. Only the lowest of
    // the four size bytes is filled, so this helper suits short titles.
    std::string frame = "TIT2" + std::string{0, 0, 0, char(title.size() + 1)} +
                        std::string(2, '\0') + std::string(1, '\0') + title;
    // The total includes the 10-byte tag header, so a total of 100 gives a body of 90. The
    // comparison with 10 comes first because the unsigned subtraction would wrap for the default
    // 0.
    std::size_t body = std::max(frame.size(), total > 10 ? total - 10 : 0);
    frame.resize(body, '\0');
    std::string head = "ID3\x03";
    head += std::string(2, '\0');
    // ID3v2 header sizes use 7 bits per byte with the top bit clear: a body of 200 is stored as 1
    // and 72, since 128 + 72 = 200.
    head += {char(body >> 21 & 0x7F), char(body >> 14 & 0x7F), char(body >> 7 & 0x7F),
             char(body & 0x7F)};
    return head + frame;
}

std::optional<FileTags> fallback(const std::string& bytes) {
    MemorySource src(bytes);
    return read_wave_fallback(src, true);
}

std::string title_of(const Tag& t) {
    const TagItem* i = t.first(ItemKey::TrackTitle);
    return i ? i->value : "<none>";
}

}  // namespace

// Valid UTF-8 is taken as it is, and other bytes are read as GBK. A UTF-8 mark rules GBK out: C4
// E3 alone would be "你", but after the mark each byte becomes a replacement character. Trailing
// NULs go, and blank text gives no value.
TEST(InfoText, LegacyDecoding) {
    struct Case {
        std::string raw;
        std::optional<std::string> expected;
    } cases[] = {
        {std::string("Pop\0", 4), "Pop"},
        {"\xC4\xE3\xBA\xC3\xB0\xA1\x41", "你好啊A"},
        {"   ", std::nullopt},
        {std::string("\0\0\0", 3), std::nullopt},
        {"\xEF\xBB\xBFSong", "\xEF\xBB\xBFSong"},              // valid UTF-8 keeps its mark
        {"\xEF\xBB\xBF\xC4\xE3", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // mark on invalid UTF-8: removed
        {"Song", "Song"},                                      // even-length ASCII stays ASCII
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_info_value(c.raw), c.expected) << c.raw;
    }
    EXPECT_EQ(decode_info_text(std::string("\xFE\xFF\x4F\x60", 4)), "你");
    // The literal is split because "A" is a hex digit and would extend the \xFE escape. The
    // explicit length keeps the zero bytes of the UTF-16 text.
    EXPECT_EQ(decode_info_text(std::string("\xFF\xFE"
                                           "A\0B\0",
                                           6)),
              "AB");
}

// The odd-sized first chunk makes the walker skip a padding byte; without that, the LIST after it
// would be read one byte off. "Odd" tests the same inside the list. An unknown id such as IXYZ is
// kept under its own name instead of being dropped.
TEST(WaveFallback, InfoListAndPadding) {
    auto f = fallback(riff(chunk("odd ", "abc") + info(chunk("INAM", std::string("Pop\0", 4)) +
                                                       chunk("IART", "Odd") + chunk("IXYZ", "x"))));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->file_type, FileType::WAV);
    EXPECT_EQ(f->properties.duration_seconds, 0u);
    EXPECT_FALSE(f->properties.sample_rate);
    ASSERT_EQ(f->tags.size(), 1u);
    const Tag& t = f->tags[0];
    EXPECT_EQ(t.type, TagType::RiffInfo);
    ASSERT_EQ(t.items.size(), 3u);
    EXPECT_EQ(title_of(t), "Pop");
    EXPECT_EQ(t.items[1].key, ItemKey::TrackArtist);
    EXPECT_EQ(t.items[2].custom_key, "IXYZ");
    EXPECT_EQ(t.items[2].language, "XXX");
}

// The reader has to step over all 100 bytes, padding included, to find RIFF behind the block. The
// block's tag counts even when no RIFF follows.
TEST(WaveFallback, LeadingId3BlockComesFirst) {
    auto f = fallback(id3("Lead", 100) + riff(info(chunk("INAM", "Inner"))));
    ASSERT_TRUE(f);
    ASSERT_EQ(f->tags.size(), 2u);
    EXPECT_EQ(f->tags[0].type, TagType::ID3v2);
    EXPECT_EQ(title_of(f->tags[0]), "Lead");
    EXPECT_EQ(title_of(f->tags[1]), "Inner");

    auto alone = fallback(id3("Alone") + "no riff here");
    ASSERT_TRUE(alone);
    ASSERT_EQ(alone->tags.size(), 1u);
    EXPECT_EQ(title_of(alone->tags[0]), "Alone");
}

TEST(WaveFallback, Id3ChunkInsideRiff) {
    auto f = fallback(riff(chunk("fmt ", std::string(16, '\0')) + chunk("id3 ", id3("Chunk"))));
    ASSERT_TRUE(f);
    EXPECT_EQ(title_of(f->tags.at(0)), "Chunk");
    // Mixed case ids are not tag chunks.
    EXPECT_FALSE(fallback(riff(chunk("Id3 ", id3("Chunk")))));
}

// Blank values leave no items, and a list without items gives no result at all instead of an empty
// tag.
TEST(WaveFallback, NothingFound) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"no tag chunks", riff(chunk("fmt ", std::string(16, '\0')) + chunk("data", "xx"))},
        {"other LIST type", riff(chunk("LIST", "adtlxxxx"))},
        {"blank values", riff(info(chunk("INAM", "   ") + chunk("IART", std::string(4, '\0'))))},
        {"not RIFF", "FORM....AIFF"},
        {"empty", ""},
        {"short", "RIF"},
        {"broken id3 chunk", riff(chunk("id3 ", "garbage"))},
    };
    for (const auto& c : cases) EXPECT_FALSE(fallback(c.bytes)) << c.name;
}

TEST(WaveFallback, OversizedDeclarationsEndTheWalkSafely) {
    // A LIST declaring 4 GiB after a readable INFO list keeps the first one.
    std::string first = info(chunk("INAM", "Kept"));
    // The declared size runs far past the end of the data, so this list is not read, while the tag
    // already found before it must survive.
    std::string huge = "LIST" + le32(0xFFFFFFF0u) + "INFO";
    auto f = fallback(riff(first + huge));
    ASSERT_TRUE(f);
    EXPECT_EQ(title_of(f->tags[0]), "Kept");

    // A sub-chunk whose size would wrap 32-bit arithmetic ends the list.
    std::string wrap = "INFO" + chunk("INAM", "Ok") + "IART" + le32(0xFFFFFFFFu) + "x";
    // 0xFFFFFFFF is odd, so adding its padding byte in 32 bits would give 0 and make the chunk
    // look as if it fits. The item read before it stays.
    Tag t = read_info_list(wrap);
    ASSERT_EQ(t.items.size(), 1u);

    // A leading ID3 block declaring far more than the file holds.
    std::string lead = "ID3\x03" + std::string(2, '\0') + "\x7F\x7F\x7F\x7F";
    EXPECT_FALSE(fallback(lead + riff("")));
}
