/*
 * Checks how covers get their keys, file names, extensions and sizes. The key test works on a real
 * file in the CoverDir folder, changes one property at a time and rebuilds the hash input by hand;
 * the other tests pass literal values and need no files of their own.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "cover_test_support.h"
#include "music/covers_build.h"
#include "music/covers_store.h"

namespace tavro {
namespace {

using testing_support::CoverDir;
namespace fs = std::filesystem;

TEST_F(CoverDir, SongKeyFollowsPathSizeAndModifiedTime) {
    // A lookup of sub/.. fails unless sub exists, so the third spelling below needs this folder.
    fs::create_directories(root / "sub");
    fs::path song = write("a.mp3", "abc");
    timespec times[2] = {{1700000000, 0}, {1700000000, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, song.c_str(), times, 0), 0);
    std::string key = song_cover_key(song.string());
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(key, song_cover_key(song.string()));
    // Other spellings of the same file normalise to the same key.
    EXPECT_EQ(key, song_cover_key((root / "." / "a.mp3").string()));
    EXPECT_EQ(key, song_cover_key((root / "sub" / ".." / "a.mp3").string()));

    // path || size (BE64) || mtime ns (BE128)
    std::string input = song.string();
    // The length is given because the literal holds zero bytes; its last byte, 3, is the size of
    // "abc".
    input += std::string("\0\0\0\0\0\0\0\x03", 8);
    std::uint64_t ns = 1700000000ull * 1000000000ull + 123456789ull;
    // The nanosecond count fits in 64 bits, so the upper half of the 128-bit field is zero and the
    // loop adds the lower half, highest byte first.
    input += std::string(8, '\0');
    for (int i = 7; i >= 0; --i) input.push_back(static_cast<char>((ns >> (8 * i)) & 0xff));
    EXPECT_EQ(key, sha256_hex(input));

    times[1].tv_nsec = 123456790;
    ASSERT_EQ(utimensat(AT_FDCWD, song.c_str(), times, 0), 0);
    EXPECT_NE(key, song_cover_key(song.string()));
    std::string moved = song_cover_key(song.string());
    std::ofstream(song, std::ios::app) << "d";
    // Appending moved the modified time, so it is set back; only the size, now 4 instead of 3, can
    // then change the key.
    ASSERT_EQ(utimensat(AT_FDCWD, song.c_str(), times, 0), 0);
    EXPECT_NE(moved, song_cover_key(song.string()));
}

TEST(CoverKeys, MissingSongHashesThePathAlone) {
    EXPECT_EQ(song_cover_key("/no/such/song.mp3"), sha256_hex("/no/such/song.mp3"));
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(CoverKeys, FileNames) {
    EXPECT_EQ(thumbnail_ref_name("k"), "k_thumb_150.ref");
    EXPECT_EQ(full_cover_ref_name("k"), "k_full_v3.ref");
    EXPECT_EQ(thumbnail_image_name("p"), "p_thumb_150.jpg");
    EXPECT_EQ(full_cover_base_name("p"), "p_full_v3");
    std::string tmp = temp_sibling_path("/c/x_full_v3.png").string();
    EXPECT_EQ(tmp.rfind("/c/x_full_v3.png.", 0), 0u);
    EXPECT_EQ(tmp.substr(tmp.size() - 4), ".tmp");
    // The prefix with its final dot is 17 characters and ".tmp" is 4, so taking 21 off the length
    // leaves the part between them.
    std::string digits = tmp.substr(17, tmp.size() - 21);
    EXPECT_FALSE(digits.empty());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
}

// Matching ignores case but not spelling: image/jpg gets no extension, and neither does an absent
// type.
TEST(CoverKeys, ExtensionForMime) {
    struct Case {
        std::optional<std::string> mime;
        std::optional<std::string> ext;
    } cases[] = {
        {"image/png", "png"},         {"image/jpeg", "jpg"},       {"image/bmp", "bmp"},
        {"image/gif", "gif"},         {"image/webp", "webp"},      {"IMAGE/WebP", "webp"},
        {"image/tiff", std::nullopt}, {"image/jpg", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extension_for_mime(c.mime), c.ext) << c.mime.value_or("none");
}

// The smaller of the two side ratios scales both sides: 1200x600 in a box of 800 uses 800/1200 and
// gives 800x400, while 3x2 in a box of 150 grows 50 times to 150x100.
TEST(CoverKeys, FitIntoBoxKeepsAspectRoundsHalfAwayAndEnlarges) {
    struct Case {
        int w, h, box, ew, eh;
    } cases[] = {
        {100, 100, 150, 150, 150},  {300, 200, 150, 150, 100}, {150, 150, 150, 150, 150},
        {1200, 600, 800, 800, 400}, {1000, 1, 150, 150, 1},    {3, 2, 150, 150, 100},
        {301, 200, 150, 150, 100},  // 200 * 150/301 = 99.67
        {1000, 3, 150, 150, 1},     // 0.45 rounds to 0, kept at 1
        {400, 100, 150, 150, 38},   // 37.5 rounds away from zero
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fit_into_box(c.w, c.h, c.box, c.box), std::make_pair(c.ew, c.eh))
            << c.w << "x" << c.h;
    }
}

}  // namespace
}  // namespace tavro
