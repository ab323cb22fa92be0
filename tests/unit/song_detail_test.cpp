/*
 * Checks how get_song_detail combines a library row with the file on disk, through the JSON text
 * it turns into. The size on disk wins over the stored one, which is used only when the file is
 * missing and is then null if negative. Blank container and codec values become null, a path is
 * looked up by its resolved form, and a poisoned database lock surfaces as a CommandError.
 */
#include "music/song_detail.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "library_db_fixture.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using testing_support::LibraryDb;

// Files here hold no audio, so their tags cannot be read; tagged files are covered over the
// bridge with generated songs.
class SongDetailTest : public LibraryDb {
  protected:
    // The stream is a temporary that closes at the end of its statement, so the bytes are on disk
    // before the path is used.
    std::string file(const std::string& name, const std::string& bytes) {
        auto p = root / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    std::string detail(const std::string& path) { return to_json_text(get_song_detail(*db, path)); }
};

TEST_F(SongDetailTest, MergesTheRowAndTheFileSize) {
    // Five bytes on disk against 999 in the row: the expected size is 5.
    auto present = file("present.mp3", "12345");
    add_song(present, "container = 'mpeg', codec = 'mp3', file_size = 999");
    // No file is written for this row, so its size of 42 is the only one there is.
    add_song((root / "gone.FLAC").string(), "container = 'flac', codec = ' ', file_size = 42");
    // U+3000, the ideographic space, counts as blank like an ordinary one.
    add_song((root / "odd.mp3").string(), "container = ' \u3000', codec = '', file_size = -1");
    auto blank = file("blank.flac", "x");
    add_song(blank, "container = '  ', file_size = -5");
    // Not added to the library: the detail still succeeds, with the size from disk and null for
    // the rest.
    auto outside = file("outside.FLAC", "abc");
    const std::string tagless =
        R"("genre":null,"year":null,"track_number":null,"disc_number":null,"comment":null,)";
    struct Case {
        std::string path, expected;
    } cases[] = {
        {present, R"({"path":")" + present + R"(",)" + tagless +
                      R"("container":"mpeg","codec":"mp3","file_size":5})"},
        {(root / "gone.FLAC").string(), R"({"path":")" + (root / "gone.FLAC").string() + R"(",)" +
                                            tagless +
                                            R"("container":"flac","codec":null,"file_size":42})"},
        {(root / "odd.mp3").string(), R"({"path":")" + (root / "odd.mp3").string() + R"(",)" +
                                          tagless +
                                          R"("container":null,"codec":null,"file_size":null})"},
        // Without readable tags the extension does not stand in for the container.
        {blank, R"({"path":")" + blank + R"(",)" + tagless +
                    R"("container":null,"codec":null,"file_size":1})"},
        {outside, R"({"path":")" + outside + R"(",)" + tagless +
                      R"("container":null,"codec":null,"file_size":3})"},
    };
    for (const auto& c : cases) EXPECT_EQ(detail(c.path), c.expected) << c.path;
}

TEST_F(SongDetailTest, FindsTheRowByTheNormalForm) {
    auto real = file("real.mp3", "1234");
    add_song(real, "codec = 'mp3'");
    fs::create_symlink(real, root / "link.mp3");
    // The row is stored under the real path, so asking by the link finds it only after the link is
    // resolved; the returned path is the real one too.
    auto d = get_song_detail(*db, (root / "link.mp3").string());
    EXPECT_EQ(d.path, real);
    EXPECT_EQ(d.codec, "mp3");
    EXPECT_EQ(d.file_size, 4u);
}

TEST_F(SongDetailTest, APoisonedLockFails) {
    // An exception that leaves with() poisons the lock, so the next use fails whatever path it
    // asks for.
    EXPECT_ANY_THROW(db->with([](sql::Connection&) -> int { throw std::runtime_error("fault"); }));
    try {
        get_song_detail(*db, "/nowhere.mp3");
        FAIL();
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "poisoned lock: another task failed inside");
    }
}

}  // namespace
}  // namespace tavro
