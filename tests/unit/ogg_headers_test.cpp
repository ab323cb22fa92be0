// Ogg Vorbis and Opus headers read ourselves, as TagLib reads them for ordinary files, and
// bounded for a comment packet with huge entries.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "music/tags/large_reads.h"
#include "music/tags/ogg_headers.h"
#include "music/tags/taglib_reader.h"

namespace tavro::tags {
namespace {

namespace fs = std::filesystem;

// Writes the low n bytes of v, least significant first, as Ogg, Vorbis and Opus headers store
// their numbers: le(300, 2) gives 2C 01. Higher bytes are dropped, so n must be wide enough for
// the value.
std::string le(std::uint64_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}
// The byte order is the opposite of le because the fields of a picture block are big-endian, even
// inside a Vorbis comment. Sizes passed in are narrowed to 32 bits.
std::string be32(std::uint32_t v) {
    std::string s;
    for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// The Ogg page checksum: it starts at zero, takes bits from the top down and has no final
// inversion, so a usual zlib-style CRC-32 would not match. The page must be passed with its own
// checksum field still zero.
std::uint32_t ogg_crc(const std::string& page) {
    std::uint32_t crc = 0;
    for (unsigned char c : page) {
        // The byte enters at the top of the register, so the eight left shifts below carry each of
        // its bits through the test of the high bit.
        crc ^= std::uint32_t(c) << 24;
        for (int k = 0; k < 8; ++k) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Pages of one stream: each packet laced across as many pages as it needs; `granules` is the
// granule position of the page that ends each packet.
std::string ogg_file(const std::vector<std::string>& packets,
                     const std::vector<std::int64_t>& granules) {
    std::string file;
    // Page numbers run on through the whole stream and do not restart with each packet.
    std::uint32_t sequence = 0;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const std::string& p = packets[i];
        // A packet's length is written as lacing values of 255 ended by one below 255. The last
        // one is needed even when it is 0: 510 bytes give 255, 255, 0, and without the 0 the
        // packet would seem to go on.
        std::vector<unsigned char> laces(p.size() / 255, 255);
        laces.push_back(static_cast<unsigned char>(p.size() % 255));
        std::size_t lace = 0, offset = 0;
        while (lace < laces.size()) {
            // The count of lacing values is a single byte, so a page takes up to 255 of them,
            // which is at most 65025 bytes of packet data.
            const std::size_t n = std::min<std::size_t>(255, laces.size() - lace);
            // True for the page that carries the packet's last lacing value; the flags and the
            // granule position below depend on it.
            const bool ends = lace + n == laces.size();
            std::string body;
            for (std::size_t k = 0; k < n; ++k) body.push_back(static_cast<char>(laces[lace + k]));
            std::size_t bytes = 0;
            // The sum of this page's lacing values is the number of packet bytes that belong in
            // it.
            for (std::size_t k = 0; k < n; ++k) bytes += laces[lace + k];
            std::string page = "OggS";
            page += '\0';
            // Bit 1 marks a page that continues a packet, bit 2 the start of the stream and bit 4
            // its end. The start bit is set on each page of the first packet, so that packet has
            // to fit in one page, as both identification headers do.
            unsigned flags =
                (lace ? 1 : 0) | (i == 0 ? 2 : 0) | (ends && i + 1 == packets.size() ? 4 : 0);
            page += static_cast<char>(flags);
            // A page on which no packet ends carries -1, eight FF bytes, in place of a granule
            // position.
            page += le(static_cast<std::uint64_t>(ends ? granules[i] : -1), 8);
            // The stream's serial number, the page number, and four zero bytes that hold the place
            // of the checksum.
            page += le(0x7A1, 4) + le(sequence++, 4) + le(0, 4);
            page += static_cast<char>(n);
            page += body + p.substr(offset, bytes);
            const std::uint32_t crc = ogg_crc(page);
            // The checksum covers the whole page with this field zero, so it is filled in last. It
            // sits at offset 22: 4 bytes of capture pattern, 1 of version, 1 of flags, 8 of
            // granule position, 4 of serial and 4 of page number come before it.
            page.replace(22, 4, le(crc, 4));
            file += page;
            lace += n;
            offset += bytes;
        }
    }
    return file;
}

// The layout that Vorbis and Opus share: a vendor string with its length (6 for "tavros"), the
// number of entries, then each entry after its own length. The packet's leading signature and
// Vorbis's closing framing byte are left to stream.
std::string comment_list(const std::vector<std::string>& entries) {
    std::string b = le(6, 4) + "tavros" + le(entries.size(), 4);
    for (const auto& e : entries) b += le(e.size(), 4) + e;
    return b;
}

// Each group of three bytes becomes four characters. A short last group is filled with zero bits
// and padded with '=', so "a" gives "YQ==" and empty input gives an empty string.
std::string base64(const std::string& in) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        // The cast to unsigned char keeps bytes above 0x7F from being sign-extended and
        // overwriting the rest of the group.
        std::uint32_t v = std::uint32_t(static_cast<unsigned char>(in[i])) << 16;
        if (i + 1 < in.size()) v |= std::uint32_t(static_cast<unsigned char>(in[i + 1])) << 8;
        if (i + 2 < in.size()) v |= static_cast<unsigned char>(in[i + 2]);
        out += k[v >> 18 & 63];
        out += k[v >> 12 & 63];
        out += i + 1 < in.size() ? k[v >> 6 & 63] : '=';
        out += i + 2 < in.size() ? k[v & 63] : '=';
    }
    return out;
}

// Builds a FLAC picture block and wraps it in base64, since comment entries are text. After the
// description come width, height, colour depth and number of palette colours, fixed here, then the
// length of the data and the data.
std::string picture_entry(const std::string& data, int type, const std::string& mime,
                          const std::string& description) {
    std::string block = be32(type) + be32(mime.size()) + mime + be32(description.size()) +
                        description + be32(300) + be32(200) + be32(24) + be32(0) +
                        be32(data.size()) + data;
    return "METADATA_BLOCK_PICTURE=" + base64(block);
}

// Gives the 30-byte identification packet: version 0, two channels, 44100 Hz, then the maximum,
// nominal and minimum bitrate, of which only the nominal 128000 is set. The last two bytes hold
// the block sizes and the framing bit.
std::string vorbis_id() {
    return std::string("\x01vorbis", 7) + le(0, 4) + le(2, 1) + le(44100, 4) + le(0, 4) +
           le(128000, 4) + le(0, 4) + "\xB8\x01";
}
// Version 1, two channels, a pre-skip of 312 samples, the input rate, no gain and mapping family
// 0, 19 bytes in all. The input rate is only informative: Opus granule positions count at 48 kHz
// whatever it says.
std::string opus_id() {
    return std::string("OpusHead") + le(1, 1) + le(2, 1) + le(312, 2) + le(44100, 4) + le(0, 2) +
           le(0, 1);
}

// A stream of the type with the comment list and a little audio: 3 s of 44.1 kHz Vorbis, or
// 2 s of Opus after its pre-skip.
std::string stream(FileType type, const std::string& list) {
    // Filler that is no real audio; the durations come from the granule positions, not from
    // decoding.
    const std::string audio(3000, '\x55');
    if (type == FileType::Opus)
        return ogg_file({opus_id(), "OpusTags" + list, audio}, {0, 0, 96312});
    // Vorbis needs three header packets before audio, so a stub setup packet follows the comments.
    // The last granule position gives the length: 132300 / 44100 is 3 s here, and (96312 - 312) /
    // 48000 is 2 s for Opus.
    return ogg_file({vorbis_id(), "\x03vorbis" + list + "\x01",
                     std::string("\x05vorbis", 7) + std::string(40, 'x'), audio},
                    {0, 0, 0, 132300});
}

// Gives each test a directory of its own, removed afterwards, with write to put a stream there and
// read to parse it by either route.
class OggHeaders : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tavro-ogg-XXXXXX";
        root = fs::path(mkdtemp(tmpl));
    }
    void TearDown() override { fs::remove_all(root); }

    // The counter gives each file of a test its own name. The temporary stream closes at the end
    // of its statement, so the bytes are on disk before the path is returned.
    std::string write(const std::string& bytes) {
        const fs::path p = root / ("s" + std::to_string(count++) + ".ogg");
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    // With streamed set, the file goes straight to the bounded reader; otherwise it enters through
    // read_with_taglib, the route that can choose between the readings.
    static taglib::ReadResult read(const std::string& path, FileType type, bool streamed) {
        auto src = FileSource::open(path);
        if (streamed) return taglib::read_ogg_streamed(*src, type, true);
        return taglib::read_with_taglib(*src, path, type, true);
    }

    fs::path root;
    int count = 0;
};

// Compares items and pictures in order, then the audio properties. The size checks are ASSERTs
// because the loops index both sides; a failed one leaves only this function, not the test that
// called it.
void expect_same(const FileTags& ours, const FileTags& taglib) {
    ASSERT_EQ(ours.tags.size(), 1u);
    ASSERT_EQ(taglib.tags.size(), 1u);
    const Tag& a = ours.tags[0];
    const Tag& b = taglib.tags[0];
    ASSERT_EQ(a.items.size(), b.items.size());
    for (std::size_t i = 0; i < a.items.size(); ++i) {
        EXPECT_EQ(a.items[i].key, b.items[i].key);
        EXPECT_EQ(a.items[i].custom_key, b.items[i].custom_key);
        EXPECT_EQ(a.items[i].value, b.items[i].value);
    }
    ASSERT_EQ(a.pictures.size(), b.pictures.size());
    for (std::size_t i = 0; i < a.pictures.size(); ++i) {
        EXPECT_EQ(a.pictures[i].data, b.pictures[i].data);
        EXPECT_EQ(a.pictures[i].mime, b.pictures[i].mime);
        EXPECT_EQ(a.pictures[i].mime_text, b.pictures[i].mime_text);
        EXPECT_EQ(a.pictures[i].picture_type, b.pictures[i].picture_type);
        EXPECT_EQ(a.pictures[i].description, b.pictures[i].description);
    }
    EXPECT_EQ(ours.properties.duration_seconds, taglib.properties.duration_seconds);
    EXPECT_EQ(ours.properties.duration_nanos, taglib.properties.duration_nanos);
    EXPECT_EQ(ours.properties.audio_bitrate, taglib.properties.audio_bitrate);
    EXPECT_EQ(ours.properties.sample_rate, taglib.properties.sample_rate);
    EXPECT_EQ(ours.properties.channels, taglib.properties.channels);
}

TEST_F(OggHeaders, OrdinaryFilesReadAsTagLibReadsThem) {
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(700, '\x07');
    const std::vector<std::string> list = {"TITLE=Song",
                                           "artist=Somebody",
                                           "ALBUM=Ünïcode",
                                           "TRACKNUMBER=3",
                                           picture_entry(png, 3, "image/png", "front"),
                                           "GENRE=Folk",
                                           picture_entry("\xFF\xD8\xFF tail", 4, "image/jpeg", ""),
                                           "COVERART=" + base64("old style"),
                                           "COMMENT=last"};
    struct Case {
        const char* name;
        FileType type;
        std::vector<std::string> entries;
    };
    // The block that is cut short has 28 zero bytes for the type, two empty strings and four
    // numbers, then claims 99 bytes of data where 3 follow. The long packet's title alone exceeds
    // the 65025 bytes of one page, so its entries cross page boundaries.
    const Case cases[] = {
        {"vorbis", FileType::Vorbis, list},
        {"opus", FileType::Opus, list},
        {"no entries", FileType::Vorbis, {}},
        {"picture not base64", FileType::Opus, {"METADATA_BLOCK_PICTURE=@@@@", "TITLE=x"}},
        {"picture block cut short",
         FileType::Vorbis,
         {"METADATA_BLOCK_PICTURE=" + base64(std::string(28, '\0') + be32(99) + "abc"), "TITLE=y"}},
        {"long packet",
         FileType::Opus,
         {"TITLE=" + std::string(200000, 't'),
          picture_entry(std::string(90000, 'p'), 3, "image/png", "")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(stream(c.type, comment_list(c.entries)));
        const auto ours = read(path, c.type, true);
        const auto theirs = read(path, c.type, false);
        ASSERT_TRUE(ours.file) << ours.error;
        ASSERT_TRUE(theirs.file) << theirs.error;
        expect_same(*ours.file, *theirs.file);
    }
}

TEST_F(OggHeaders, AnOversizedEntryIsPassedOverAndTheEntriesAfterItAreRead) {
    // The ten extra bytes put the value itself over the limit, whatever the length of its key.
    const std::string huge = "LYRICS=" + std::string(kLargestDecodedItem + 10, 'l');
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "small";
    for (FileType type : {FileType::Vorbis, FileType::Opus}) {
        const std::string path = write(
            stream(type, comment_list({"TITLE=before", huge, picture_entry(png, 3, "image/png", ""),
                                       "ARTIST=after"})));
        // Through the reader's own choice: the packet is too large for TagLib's reading.
        const auto r = read(path, type, false);
        ASSERT_TRUE(r.file) << r.error;
        const Tag& t = r.file->tags.at(0);
        // The lyrics entry leaves no item behind, while the entries on both sides of it and the
        // picture survive.
        ASSERT_EQ(t.items.size(), 2u);
        EXPECT_EQ(t.items[0].value, "before");
        EXPECT_EQ(t.items[1].value, "after");
        ASSERT_EQ(t.pictures.size(), 1u);
        EXPECT_EQ(t.pictures[0].data, png);
        EXPECT_GT(r.file->properties.duration_seconds, 0u);
    }
}

TEST_F(OggHeaders, BrokenHeadersGiveNoCrashAndAClearFallback) {
    const std::string huge = "LYRICS=" + std::string(kLargeReadAllowance + 10, 'l');
    const std::string whole = stream(FileType::Vorbis, comment_list({"TITLE=a", huge}));
    // An entry claiming more than its packet holds: the entries before it are kept.
    std::string list = comment_list({"TITLE=kept", huge, "ARTIST=lost"});
    // The last entry is "ARTIST=lost", 11 bytes after a 4-byte length, so its length field starts
    // 15 bytes before the end. The new value claims about 16 MB where 11 bytes remain.
    list.replace(list.size() - 15, 4, le(0xFFFFFF, 4));
    const std::string garbled = stream(FileType::Vorbis, list);
    {
        const auto r = read(write(garbled), FileType::Vorbis, false);
        ASSERT_TRUE(r.file) << r.error;
        // The title and the long lyrics; only the entry with the false length is lost.
        ASSERT_EQ(r.file->tags.at(0).items.size(), 2u);
        EXPECT_EQ(r.file->tags.at(0).items[0].value, "kept");
    }
    // Pages that end inside the comment packet: our reading refuses it and TagLib's is used.
    for (std::size_t cut : {whole.size() / 2, std::size_t(40), std::size_t(10)}) {
        // The first page takes 58 bytes: 27 of header, 1 lacing value and the 30-byte packet. Cuts
        // at 40 and 10 therefore stop within it, while half of the file stops within the long
        // comment packet.
        SCOPED_TRACE(cut);
        const std::string path = write(whole.substr(0, cut));
        const auto ours = read(path, FileType::Vorbis, true);
        EXPECT_FALSE(ours.file);
        EXPECT_FALSE(ours.error.empty());
        const auto r = read(path, FileType::Vorbis, false);
        // Either outcome will do for a truncated file, as long as a result without a file carries
        // an error.
        EXPECT_TRUE(r.file || !r.error.empty());
    }
    // Another type's headers are not taken for these.
    const auto other = read(write(whole), FileType::Opus, true);
    EXPECT_FALSE(other.file);
}

}  // namespace
}  // namespace tavro::tags
