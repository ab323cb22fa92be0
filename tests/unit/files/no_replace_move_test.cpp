/*
 * Moves files and folders on real file systems and checks that nothing already at the target is
 * ever lost. Both functions under test return an error code, so EXPECT_FALSE means success and
 * refusals are compared by errno value. Within one file system they are held to the same refusals;
 * across two, the rename gives up with EXDEV while the move copies a file through the temporary
 * name and then removes the source. The tests for that are skipped when the fixture found no
 * second file system.
 */
#include "music/files/no_replace_move.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "files_fixture.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

using testing_support::FilesFixture;

class NoReplaceMove : public FilesFixture {
  protected:
    // Static, so that these two wrappers have plain function pointers of one type and a loop can
    // run both. The temporary name lies beside the target, which puts it on the target's file
    // system.
    static std::error_code rename(const std::string& from, const std::string& to) {
        return rename_no_replace(from, to, to + ".1.tmp");
    }
    static std::error_code move(const std::string& from, const std::string& to) {
        return move_no_replace(from, to, to + ".1.tmp");
    }
};

TEST_F(NoReplaceMove, RenamesFilesAndFoldersWithinOneFileSystem) {
    auto song = write(root / "a" / "song.mp3", "audio");
    write(root / "a" / "sub" / "x.flac", "x");
    EXPECT_FALSE(move(song, at("a/renamed.mp3")));
    EXPECT_FALSE(there(song));
    EXPECT_EQ(read(root / "a" / "renamed.mp3"), "audio");
    EXPECT_FALSE(rename(at("a"), at("b")));
    EXPECT_EQ(read(root / "b" / "sub" / "x.flac"), "x");
    // The entry onto its own name changes nothing and is no failure.
    EXPECT_FALSE(move(at("b/renamed.mp3"), at("b/./renamed.mp3")));
    EXPECT_EQ(read(root / "b" / "renamed.mp3"), "audio");
}

TEST_F(NoReplaceMove, NeverReplacesAnotherEntry) {
    struct Case {
        const char* what;
        void (*make_target)(const fs::path& target);
    };
    // The last case matters because a plain POSIX rename between two names of one file does
    // nothing and reports success. Here it has to be EEXIST with both names kept. The dangling
    // link catches an existence check that follows links.
    const Case cases[] = {
        {"a file", [](const fs::path& t) { write(t, "other"); }},
        {"a dangling link", [](const fs::path& t) { fs::create_symlink("/nonexistent", t); }},
        {"a folder", [](const fs::path& t) { fs::create_directory(t); }},
        {"a second name of the same file",
         [](const fs::path& t) {
             ASSERT_EQ(::link((t.parent_path() / "src").c_str(), t.c_str()), 0);
         }},
    };
    for (const auto& c : cases) {
        auto dir = root / "case";
        fs::remove_all(dir);
        // The source is written before make_target runs, because the hard link case links to it by
        // the name "src".
        auto src = write(dir / "src", "mine");
        auto target = dir / "target";
        c.make_target(target);
        for (auto* step : {&NoReplaceMove::rename, &NoReplaceMove::move}) {
            EXPECT_EQ(step(src, target.string()).value(), EEXIST) << c.what;
            EXPECT_EQ(read(src), "mine") << c.what;
            EXPECT_TRUE(there(target)) << c.what;
        }
    }
    EXPECT_EQ(read(root / "case" / "target"), "mine");  // the hard link, still there
}

TEST_F(NoReplaceMove, RefusesAFolderIntoItselfAndAMissingSource) {
    fs::create_directories(root / "f" / "g");
    // Moving f to f/g/f would put the folder below itself, which is EINVAL. The two ENOENT cases
    // differ: first the source is missing, then the target's parent, which this function does not
    // create.
    EXPECT_EQ(move(at("f"), at("f/g/f")).value(), EINVAL);
    EXPECT_EQ(move(at("missing"), at("x")).value(), ENOENT);
    EXPECT_EQ(move(at("f"), at("nowhere/f")).value(), ENOENT);
    EXPECT_TRUE(there(root / "f" / "g"));
}

TEST_F(NoReplaceMove, CopiesAcrossFileSystemsKeepingBytesModeAndTime) {
    if (other_fs.empty()) GTEST_SKIP() << "no second file system";
    // This is 3 MiB, with each byte the low eight bits of i * 7, so index 37 gives 259 and stores
    // 3. Zero comes up just once in 256 bytes, so a stretch left unwritten in the copy would show.
    std::string bytes(3 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    auto src = write(root / "song.flac", bytes);
    ASSERT_EQ(::chmod(src.c_str(), 0640), 0);
    // The first entry is the access time and the second the modification time, which is the one
    // checked later. Its nanoseconds are set so that a copy keeping whole seconds alone fails. The
    // times are set after the write, which would otherwise change them.
    const struct timespec times[2] = {{1500000000, 123456789}, {1600000000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, src.c_str(), times, 0), 0);

    auto target = (other_fs / "song.flac").string();
    EXPECT_EQ(rename(src, target).value(), EXDEV);  // the rename alone never copies
    EXPECT_FALSE(there(target));
    EXPECT_FALSE(move(src, target));
    EXPECT_FALSE(there(src));
    EXPECT_EQ(read(target), bytes);
    EXPECT_FALSE(there(target + ".1.tmp"));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask removes the file type bits, leaving permissions to compare with 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);
}

TEST_F(NoReplaceMove, AcrossFileSystemsRefusalsLeaveBothSidesAsTheyWere) {
    if (other_fs.empty()) GTEST_SKIP() << "no second file system";
    auto src = write(root / "a.mp3", "mine");
    auto taken = write(other_fs / "a.mp3", "theirs");
    EXPECT_EQ(move(src, taken).value(), EEXIST);
    EXPECT_EQ(read(taken), "theirs");
    // A target folder that is missing: the copy cannot start.
    EXPECT_EQ(move(src, (other_fs / "missing" / "a.mp3").string()).value(), ENOENT);
    EXPECT_EQ(read(src), "mine");
    // A folder is never copied.
    write(root / "album" / "t.mp3", "t");
    // For a folder the rename's EXDEV is handed back as it is, and no part of the tree may appear
    // on the other side.
    EXPECT_EQ(move(at("album"), (other_fs / "album").string()).value(), EXDEV);
    EXPECT_EQ(read(root / "album" / "t.mp3"), "t");
    EXPECT_FALSE(there(other_fs / "album"));
    // No temporary copy is left behind by any of them.
    EXPECT_EQ(std::distance(fs::directory_iterator(other_fs), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace tavro
