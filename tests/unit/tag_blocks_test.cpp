// The blocks a lyrics save writes itself: a Vorbis comment list kept entry for entry, and FLAC
// metadata where padding takes up the change or the metadata grows; and the comments as read.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <taglib/tbytevectorstream.h>

#include "music/tags/flac_metadata_writer.h"
#include "music/tags/vorbis_comment_block.h"

namespace tavro::tags {
namespace {

// Low byte first, as Vorbis comment lengths are stored: 300 is 0x12C and becomes 2C 01 00 00. FLAC
// block headers use the opposite order.
std::string le32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// Lays out vendor length, vendor, entry count, then each entry behind its own length. The tail is
// appended raw, with no length, to stand for bytes that follow the list.
std::string comment_block(const std::string& vendor, const std::vector<std::string>& entries,
                          const std::string& tail = "") {
    std::string b = le32(vendor.size()) + vendor + le32(entries.size());
    for (const auto& e : entries) b += le32(e.size()) + e;
    return b + tail;
}

TEST(VorbisCommentList, EntriesKeepOrderCaseAndTheBytesAfterThem) {
    struct Case {
        const char* what;
        // Kept as a std::string because a block holds NUL bytes; the Opus tail is built with an
        // explicit length, or it would end at its first byte.
        std::string block;
    } cases[] = {
        {"mixed case, a malformed entry",
         comment_block("ref", {"TITLE=a", "encoder=x", "junk", "ARTIST=b"})},
        {"Vorbis framing bit", comment_block("Xiph", {"a=1"}, "\x01")},
        {"Opus padding", comment_block("", {}, std::string("\x00\x01\x02", 3))},
    };
    for (const auto& c : cases) {
        auto list = split_vorbis_comment_block(c.block);
        ASSERT_TRUE(list) << c.what;
        // Splitting and joining must give back the same bytes, including the entry without "=" and
        // whatever follows the list.
        EXPECT_EQ(join_vorbis_comment_block(*list), c.block) << c.what;
    }
    auto list = split_vorbis_comment_block(cases[0].block);
    EXPECT_EQ(list->entries,
              (std::vector<std::string>{"TITLE=a", "encoder=x", "junk", "ARTIST=b"}));

    // Lengths and counts past the block's end are not believed.
    for (std::string bad : {le32(100) + "ab", le32(0) + le32(1000000) + le32(1) + "x",
                            le32(0) + le32(1) + le32(50) + "short", std::string("\x01\x02")}) {
        // In turn: a vendor of 100 bytes with 2 present, a million entries with 5 bytes left, an
        // entry of 50 bytes with 5 present, and too few bytes for even one length. The sizes 6,
        // 13, 17 and 2 differ, so the printed size names the failing case.
        EXPECT_FALSE(split_vorbis_comment_block(bad)) << bad.size();
    }
}

// An entry too large to decode is passed over; the entries around it are read.
TEST(VorbisComments, AnEntryTooLargeToDecodeIsPassedOver) {
    // The value alone is 17 MiB, 17,825,792 bytes. Its length prefix is correct, so the reader can
    // step over it to reach ARTIST.
    const std::string huge = "NOTES=" + std::string(17u << 20, 'a');
    auto pairs = parse_vorbis_comment_block(comment_block("v", {"TITLE=a", huge, "ARTIST=b"}));
    ASSERT_TRUE(pairs);
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(*pairs, (Pairs{{"TITLE", "a"}, {"ARTIST", "b"}}));
}

// One byte holds the last-block flag in its top bit and the type below it, then the length follows
// in three bytes, high byte first. A final padding block of 300 bytes gives 81 00 01 2C.
std::string block_header(bool last, unsigned type, std::size_t length) {
    std::string h;
    h += static_cast<char>((last ? 0x80 : 0) | type);
    h += static_cast<char>((length >> 16) & 0xFF);
    h += static_cast<char>((length >> 8) & 0xFF);
    h += static_cast<char>(length & 0xFF);
    return h;
}

// The types used here are those of the FLAC format: 0 STREAMINFO, 1 PADDING, 4 VORBIS_COMMENT, 6
// PICTURE.
struct Block {
    unsigned type;
    std::string content;
};

// Only the final block gets the last-block flag, which is how a reader knows where the metadata
// ends. The text after it stands in for audio and is never decoded.
std::string flac(const std::vector<Block>& blocks, const std::string& prefix = "") {
    std::string f = prefix + "fLaC";
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        f += block_header(i + 1 == blocks.size(), blocks[i].type, blocks[i].content.size());
        f += blocks[i].content;
    }
    return f + "AUDIO FRAMES";
}

// The blocks of a whole file as type and length.
std::vector<std::pair<unsigned, std::uint32_t>> layout(const std::string& file) {
    TagLib::ByteVector bytes(file.data(), static_cast<unsigned>(file.size()));
    TagLib::ByteVectorStream stream(bytes);
    auto m = read_flac_metadata(stream);
    std::vector<std::pair<unsigned, std::uint32_t>> out;
    // Unreadable metadata gives an empty list, which differs from every expected layout and so
    // fails the comparison.
    if (!m) return out;
    for (const auto& b : m->blocks) out.emplace_back(b.type, b.length);
    return out;
}

TEST(FlacMetadata, PaddingTakesUpTheChangeOrTheMetadataGrows) {
    const std::string info(34, 'S');
    const std::string picture(300, 'P');
    const std::string old_comments(100, 'c');
    // A block header costs 4 bytes. From 100 comment bytes and 200 of padding, 304 fits exactly by
    // using up the padding's header as well; 302 would leave 2 bytes, too few for a header, so the
    // metadata grows with 1024 bytes of fresh padding. Shrinking from 100 to 10 frees 90, making
    // 50 into 140, and two paddings of 10 merge into 10 + 10 + 4 = 24.
    struct Case {
        const char* what;
        std::vector<Block> blocks;
        std::size_t new_comments;
        std::vector<std::pair<unsigned, std::uint32_t>> expected;  // after the save
    } cases[] = {
        {"grows into the padding",
         {{0, info}, {4, old_comments}, {6, picture}, {1, std::string(500, '\0')}},
         300,
         {{0, 34}, {4, 300}, {6, 300}, {1, 300}}},
        {"fills the padding exactly",
         {{0, info}, {4, old_comments}, {1, std::string(200, '\0')}},
         304,
         {{0, 34}, {4, 304}}},
        {"too little room for a padding header",
         {{0, info}, {4, old_comments}, {1, std::string(200, '\0')}},
         302,
         {{0, 34}, {4, 302}, {1, 1024}}},
        {"past the padding",
         {{0, info}, {4, old_comments}, {1, std::string(50, '\0')}},
         5000,
         {{0, 34}, {4, 5000}, {1, 1024}}},
        {"shrinks, the padding grows",
         {{0, info}, {4, old_comments}, {1, std::string(50, '\0')}},
         10,
         {{0, 34}, {4, 10}, {1, 140}}},
        {"no comment block: one after STREAMINFO",
         {{0, info}, {6, picture}},
         20,
         {{0, 34}, {4, 20}, {6, 300}, {1, 1024}}},
        {"paddings gathered at the end",
         {{0, info}, {1, std::string(10, '\0')}, {4, old_comments}, {1, std::string(10, '\0')}},
         100,
         {{0, 34}, {4, 100}, {1, 24}}},
    };
    for (const auto& c : cases) {
        // Each case runs with and without a leading ID3v2 tag: a 10-byte header that declares 5
        // bytes of content, 15 in all. The explicit length keeps its NUL bytes.
        for (const std::string& prefix :
             {std::string(), std::string("ID3\x03\x00\x00\x00\x00\x00\x05"
                                         "\0\0\0\0\0",
                                         15)}) {
            const std::string file = flac(c.blocks, prefix);
            TagLib::ByteVector bytes(file.data(), static_cast<unsigned>(file.size()));
            TagLib::ByteVectorStream stream(bytes);
            auto m = read_flac_metadata(stream);
            ASSERT_TRUE(m) << c.what;
            // The start lies just after the four-byte "fLaC" marker, at 4 without the prefix and
            // 19 with it.
            EXPECT_EQ(m->start, prefix.size() + 4) << c.what;
            auto rendered = render_flac_metadata(stream, *m, std::string(c.new_comments, 'n'));
            ASSERT_TRUE(rendered) << c.what;
            // The rendered bytes replace exactly the range from start to end, so the marker before
            // it and the audio after it come from the old file.
            std::string saved = file.substr(0, m->start) + *rendered + file.substr(m->end);
            EXPECT_EQ(layout(saved), c.expected) << c.what;
            EXPECT_TRUE(saved.ends_with("AUDIO FRAMES")) << c.what;
            // Blocks not changed keep their bytes.
            if (c.blocks.size() > 2 && c.blocks[2].type == 6) {
                EXPECT_NE(saved.find(picture), std::string::npos) << c.what;
            }
        }
    }
}

TEST(FlacMetadata, BlocksThatCannotBeWalkedOrWrittenAreRefused) {
    const std::string info(34, 'S');
    std::string truncated = flac({{0, info}, {4, "abc"}});
    // Cutting 20 bytes removes the audio text (12), the comment block (4 + 3) and one byte of
    // STREAMINFO, which still declares 34 bytes but has 33.
    truncated.resize(truncated.size() - 20);
    for (const std::string& file : {std::string("OggS not flac"), truncated}) {
        TagLib::ByteVector bytes(file.data(), static_cast<unsigned>(file.size()));
        TagLib::ByteVectorStream stream(bytes);
        EXPECT_FALSE(read_flac_metadata(stream));
    }
    const std::string file = flac({{0, info}, {4, "abc"}});
    TagLib::ByteVector bytes(file.data(), static_cast<unsigned>(file.size()));
    TagLib::ByteVectorStream stream(bytes);
    auto m = read_flac_metadata(stream);
    ASSERT_TRUE(m);
    // A block length has 24 bits, so the largest content is 16,777,215 bytes: 1 << 24 is one too
    // many and the next line's size just fits.
    EXPECT_FALSE(render_flac_metadata(stream, *m, std::string(1 << 24, 'x')));
    EXPECT_TRUE(render_flac_metadata(stream, *m, std::string((1 << 24) - 1, 'x')));
}

}  // namespace
}  // namespace tavro::tags
