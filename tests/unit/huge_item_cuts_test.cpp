// Tags read from files with items too large to decode: the items around them, the audio
// properties and the pictures asked for come out as from any file, while the huge items are
// cut from what TagLib reads (a frame passed over stays as an undecoded item of its kind).
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "mpeg_fixture.h"
#include "music/tags/huge_item_cuts.h"
#include "music/tags/large_reads.h"
#include "music/tags/tag_reader.h"
#include "scanner/scan_fixtures.h"

namespace tavro::tags {
namespace {

using namespace std::string_literals;

// Writes the low bytes of v with the highest first, so be(4096, 2) gives 0x10 0x00. Higher bytes
// that do not fit are dropped.
std::string be(std::uint64_t v, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(v >> (8 * i) & 0xff);
    return out;
}
// Lowest byte first, as the lengths inside a FLAC comment block require, unlike the block headers
// around it.
std::string le32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

// The top bit of the first byte marks the last metadata block. The length has three bytes, so a
// body must stay below 16 MiB.
std::string flac_block(int type, const std::string& body, bool last) {
    return static_cast<char>(type | (last ? 0x80 : 0)) + be(body.size(), 3) + body;
}

// 3 s of 44.1 kHz 16-bit stereo, declared only: TagLib takes the length from STREAMINFO.
std::string flac_stream_info() {
    std::string b = be(4096, 2) + be(4096, 2) + be(0, 3) + be(0, 3);
    // From the top: 20 bits of sample rate, 3 of channels minus one, 5 of bits per sample minus
    // one and 36 of sample count. 132300 samples at 44100 per second make the 3 seconds.
    const std::uint64_t packed =
        std::uint64_t{44100} << 44 | std::uint64_t{1} << 41 | std::uint64_t{15} << 36 | 3 * 44100;
    // The 16 zero bytes fill the checksum field and bring the block to its fixed 34 bytes.
    return b + be(packed, 8) + std::string(16, '\0');
}

std::string flac_comments(const std::vector<std::string>& entries) {
    std::string b = le32(1) + "v" + le32(static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries) b += le32(static_cast<std::uint32_t>(e.size())) + e;
    return b;
}

// The 10 is the length of "image/jpeg", and the zero after it an empty description. Just the image
// data grows with size, so the block is slightly larger than the picture.
std::string flac_picture(std::size_t size) {
    return be(3, 4) + be(10, 4) + "image/jpeg" + be(0, 4) + be(1, 4) + be(1, 4) + be(24, 4) +
           be(0, 4) + be(size, 4) + std::string(size, '\xff');
}

struct Read {
    std::vector<std::string> items;  // key or native name, then "=" and the text or "<binary>"
    std::vector<std::size_t> pictures;
    std::uint64_t seconds = 0;
};

// A file that cannot be read gives an empty result with 0 seconds, which no case expects, so it
// shows up as a failed comparison.
Read read(const std::string& path, bool pictures) {
    Read r;
    auto got = read_tagged_file(path, pictures);
    auto* file = std::get_if<FileTags>(&got);
    if (!file) return r;
    r.seconds = file->properties.duration_seconds;
    for (const auto& tag : file->tags) {
        for (const auto& item : tag.items) {
            // Known keys are written as their enum number, and custom ones by the name found in
            // the file.
            std::string name = item.key == ItemKey::Custom
                                   ? item.custom_key
                                   : std::to_string(static_cast<int>(item.key));
            r.items.push_back(name + "=" + (item.is_textual() ? item.value : "<binary>"));
        }
        for (const auto& p : tag.pictures) r.pictures.push_back(p.data.size());
    }
    return r;
}

// Builds the same text that read() makes for a known key, so the two must change together.
std::string key(ItemKey k, const std::string& text) {
    return std::to_string(static_cast<int>(k)) + "=" + text;
}

TEST(HugeItems, TheItemsAroundThemReadAsFromAnyFile) {
    using namespace mpeg_fixture;
    // Ten bytes past the limit for a decoded item, so these frames have to be passed over.
    const std::string over(kLargestDecodedItem + 10, 'l');
    const std::size_t big_picture = kLargeReadAllowance + 10;
    const auto title = key(ItemKey::TrackTitle, "T");
    const auto artist = key(ItemKey::TrackArtist, "A");
    // Lyrics that were passed over keep their place among the items but have no text, so they are
    // expected as binary.
    const auto lyrics = key(ItemKey::Lyrics, "<binary>");
    // Huge lyrics stay undecoded even when pictures are asked for, while a huge picture comes out
    // at full size on request and leaves no trace otherwise. The texts on both sides must survive,
    // which shows that reading resumes at the right byte after a cut. In the FLAC cases 64 zero
    // bytes stand where the audio would begin.
    const struct {
        const char* what;
        std::string name, bytes;
        bool pictures;
        std::vector<std::string> items;
        std::vector<std::size_t> picture_sizes;
        std::uint64_t seconds;
    } cases[] = {
        {"mp3, lyrics between texts",
         "a.mp3",
         mp3(text_frame("TIT2", "T") + lyrics_frame(over) + text_frame("TPE1", "A")),
         false,
         {title, lyrics, artist},
         {},
         2},
        {"mp3, two huge frames, pictures asked",
         "a.mp3",
         mp3(lyrics_frame(over) + text_frame("TIT2", "T") + lyrics_frame(over) +
             text_frame("TPE1", "A")),
         true,
         {lyrics, title, lyrics, artist},
         {},
         2},
        {"mp3, a huge picture not asked for",
         "a.mp3",
         mp3(text_frame("TIT2", "T") + picture_frame(over) + text_frame("TPE1", "A")),
         false,
         {title, artist},
         {},
         2},
        {"mp3, a huge picture asked for",
         "a.mp3",
         mp3(text_frame("TIT2", "T") + picture_frame(over) + text_frame("TPE1", "A")),
         true,
         {title, artist},
         {over.size()},
         2},
        {"flac, a large picture between blocks, not asked for",
         "a.flac",
         "fLaC"s + flac_block(0, flac_stream_info(), false) +
             flac_block(6, flac_picture(big_picture), false) +
             flac_block(4, flac_comments({"TITLE=T", "ARTIST=A"}), true) + std::string(64, '\0'),
         false,
         {title, artist},
         {},
         3},
        {"flac, the last block a large picture, asked for",
         "a.flac",
         "fLaC"s + flac_block(0, flac_stream_info(), false) +
             flac_block(4, flac_comments({"TITLE=T", "ARTIST=A"}), false) +
             flac_block(6, flac_picture(big_picture), true) + std::string(64, '\0'),
         true,
         {title, artist},
         {big_picture},
         3},
    };
    for (const auto& k : cases) {
        // Each case gets its own folder, because the cases reuse the names a.mp3 and a.flac.
        scan_test::TempFolder dir;
        const std::string path = dir.file(k.name, k.bytes);
        Read r = read(path, k.pictures);
        EXPECT_EQ(r.items, k.items) << k.what;
        EXPECT_EQ(r.pictures, k.picture_sizes) << k.what;
        // The duration must come out right too, since cutting bytes ahead of the audio could shift
        // where it is looked for.
        EXPECT_EQ(r.seconds, k.seconds) << k.what;
    }
}

}  // namespace
}  // namespace tavro::tags
