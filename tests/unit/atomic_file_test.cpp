// Replacing a user's file through a temporary sibling: links followed, mode and owner kept,
// stale siblings of a killed writer removed, nothing left behind by a failure, and the one
// in-place exception for a folder that allows no new files.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "disk_conditions.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using testing_support::SmallDisk;

// The scratch folder lends its path and small helpers to put and read files; what is added here
// looks for leftovers and shortens the call under test.
class AtomicFile : public testing_support::ScratchFolder {
  protected:
    // Every name below `root` that holds our temporary mark.
    static std::vector<std::string> temporaries(const fs::path& root) {
        std::vector<std::string> out;
        // Goes into subfolders, so a temporary made beside a link is found as well as one made
        // beside the link's target.
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            std::string name = e.path().filename();
            if (name.find(".tavro-") != std::string::npos) out.push_back(name);
        }
        return out;
    }
    // An error code is false on success, which is why the tests assert that a write is false.
    // In-place writing stays off unless a test asks for it.
    static std::error_code write(const fs::path& target, std::string_view bytes,
                                 InPlaceFallback fallback = InPlaceFallback::No) {
        return write_file_atomically(bytes, target, fallback);
    }
};

TEST_F(AtomicFile, ALinkStaysALinkAndItsTargetIsReplaced) {
    struct Case {
        const char* what;
        std::string link;                // relative to dir
        std::vector<std::string> chain;  // each link's text, the last one naming the file
        std::string file;                // relative to dir: the file that takes the bytes
        bool file_exists;
    } cases[] = {
        {"absolute", "a/out.json", {"/ABS/b/real.json"}, "b/real.json", true},
        {"relative, from the link's folder", "a/out.json", {"../b/real.json"}, "b/real.json", true},
        {"a chain of two", "a/out.json", {"hop.json", "../b/real.json"}, "b/real.json", true},
        {"dangling: the target is made", "a/out.json", {"../b/new.json"}, "b/new.json", false},
    };
    for (const auto& c : cases) {
        // The rows reuse the same names, so each has to start from empty folders.
        fs::remove_all(dir / "a");
        fs::remove_all(dir / "b");
        fs::create_directories(dir / "a");
        fs::create_directories(dir / "b");
        if (c.file_exists) put(dir / c.file, "old");
        fs::path at = dir / c.link;
        std::vector<std::pair<fs::path, std::string>> links;
        for (std::string text : c.chain) {
            // "/ABS/" stands for the scratch folder, whose path is known only at run time:
            // "/ABS/b/real.json" becomes b/real.json below it.
            if (text.starts_with("/ABS/")) text = (dir / text.substr(5)).string();
            fs::create_symlink(text, at);
            links.emplace_back(at, text);
            // In a chain the first link's text is "hop.json", so the second link has to be made
            // under that name in the same folder. With a single link this path goes unused.
            at = at.parent_path() / "hop.json";
        }
        ASSERT_FALSE(write(dir / c.link, "new bytes")) << c.what;
        // Renaming a temporary onto the link's own path would leave a plain file here, so both the
        // link and its text are checked.
        for (const auto& [link, text] : links) {
            EXPECT_TRUE(fs::is_symlink(link)) << c.what;
            EXPECT_EQ(fs::read_symlink(link), text) << c.what;
        }
        EXPECT_EQ(read(dir / c.file), "new bytes") << c.what;
        EXPECT_EQ(temporaries(dir), std::vector<std::string>{}) << c.what;
    }

    // A loop of links names no file: nothing is written anywhere.
    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    // Each link names the other, so following them never reaches a file.
    EXPECT_EQ(write(dir / "loop-a", "x").value(), ELOOP);
    EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

TEST_F(AtomicFile, TheReplacedFileKeepsItsModeOwnerAndGroup) {
    put(dir / "kept.json", "old");
    ASSERT_EQ(::chmod((dir / "kept.json").c_str(), 0640), 0);
    // Only root may give a file to another owner, so that half of the test is skipped for other
    // users while the mode is checked in either case.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((dir / "kept.json").c_str(), 1234, 5678), 0);
    }
    ASSERT_FALSE(write(dir / "kept.json", "new"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "kept.json").c_str(), &st), 0);
    // The mask drops the file type and keeps the permission and special bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 5678u);
    }
    ASSERT_FALSE(write(dir / "fresh.json", "new"));
    ASSERT_EQ(::stat((dir / "fresh.json").c_str(), &st), 0);
    // There was no old file to copy a mode from, so a new one gets 0644.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// A stale name is a dot, the target's name, ".tavro-", sixteen lowercase hex digits and ".tmp".
// Most kept names miss this by one detail, such as too few digits, capitals or no leading dot. The
// held one matches fully and is saved only by its lock.
TEST_F(AtomicFile, StaleSiblingsOfAKilledWriterGoHeldOnesStay) {
    const std::string stale = ".out.json.tavro-0123456789abcdef.tmp";
    const std::string held = ".out.json.tavro-fedcba9876543210.tmp";
    const std::vector<std::string> kept_names = {
        held,
        ".other.json.tavro-0123456789abcdef.tmp",  // another file's
        ".out.json.tavro-0123.tmp",                // not our pattern
        ".out.json.tavro-0123456789ABCDEF.tmp",
        "out.json.tavro-0123456789abcdef.tmp",
        "out.json.1700000000000000000.tmp",
    };
    put(dir / "out.json", "old");
    put(dir / stale, "partial export");
    for (const auto& name : kept_names) put(dir / name, "x");
    // A writer still at work holds its file locked.
    int fd = ::open((dir / held).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Such a lock belongs to the open file and not to the process, so it also keeps out the writer
    // called below in this same process.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    ASSERT_FALSE(write(dir / "out.json", "new"));
    ::close(fd);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename());
    std::set<std::string> expected(kept_names.begin(), kept_names.end());
    expected.insert("out.json");
    // Comparing the whole folder catches a file removed wrongly as well as one left over; a set is
    // used because the listing has no fixed order.
    EXPECT_EQ(names, expected);
    EXPECT_EQ(read(dir / "out.json"), "new");
}

TEST_F(AtomicFile, AFullDiskLeavesTheOldFileAndNoTemporary) {
    SmallDisk disk(64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const fs::path target = disk.path() / "stats.json";
    put(target, "old text");
    // 1 MiB cannot fit on a disk of 64 KiB, so the write has to fail partway.
    const std::string big(1 << 20, 'x');
    EXPECT_EQ(write(target, big).value(), ENOSPC);
    EXPECT_EQ(read(target), "old text");
    EXPECT_EQ(temporaries(disk.path()), std::vector<std::string>{});
    // A missing folder is not made.
    EXPECT_EQ(write(disk.path() / "missing" / "x.json", "x").value(), ENOENT);
    EXPECT_FALSE(fs::exists(disk.path() / "missing"));
}

TEST_F(AtomicFile, AFolderThatAllowsNoNewFilesIsWrittenInPlaceOnlyWhenAsked) {
    uid_t uid;
    gid_t gid;
    if (!testing_support::nobody_ids(uid, gid)) GTEST_SKIP() << "needs root to act as nobody";
    // The folder is root's; the side file in it is the user's.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    put(dir / "Song.lrc", "old lyrics that are long");
    put(dir / "Root.lrc", "root's");
    ASSERT_EQ(::chown((dir / "Song.lrc").c_str(), uid, gid), 0);
    struct stat before {};
    ASSERT_EQ(::stat((dir / "Song.lrc").c_str(), &before), 0);

    // The rows run in order and share Song.lrc, so each finds what the last one left. The shorter
    // text shows that the file is cut to length: without that, "short" over the old lyrics would
    // read "shortyrics that are long". The last two rows show that the fallback neither makes a
    // file nor gets past a file's own permissions.
    struct Case {
        const char* what;
        std::string name, text;
        InPlaceFallback fallback;
        int error;
        std::string after;
    } cases[] = {
        {"atomic only", "Song.lrc", "new", InPlaceFallback::No, EACCES, "old lyrics that are long"},
        {"shorter, in place", "Song.lrc", "short", InPlaceFallback::WhenFolderIsClosed, 0, "short"},
        {"longer, in place", "Song.lrc", "a longer text than before",
         InPlaceFallback::WhenFolderIsClosed, 0, "a longer text than before"},
        {"no file to write", "New.lrc", "x", InPlaceFallback::WhenFolderIsClosed, EACCES, ""},
        {"a file not the user's", "Root.lrc", "x", InPlaceFallback::WhenFolderIsClosed, EACCES,
         "root's"},
    };
    for (const auto& c : cases) {
        const fs::path target = dir / c.name;
        int got = testing_support::run_as(
            uid, gid, [&] { return write_file_atomically(c.text, target, c.fallback).value(); });
        EXPECT_EQ(got, c.error) << c.what;
        // A missing file counts as empty text, as the row for New.lrc expects.
        EXPECT_EQ(fs::exists(target) ? read(target) : "", c.after) << c.what;
    }
    struct stat after {};
    ASSERT_EQ(::stat((dir / "Song.lrc").c_str(), &after), 0);
    // The same inode shows that the file itself was rewritten; a rename would have put another in
    // its place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

TEST_F(AtomicFile, WritersOfOneFileAtOnceLeaveOneWholeVersion) {
    put(dir / "out.json", "old");
    std::vector<std::thread> writers;
    std::vector<std::string> texts;
    // Each text has its own letter and length, 10000 to 10003, so a mixed or cut file equals none
    // of them.
    for (int w = 0; w < 4; ++w) texts.push_back(std::string(10000 + w, static_cast<char>('a' + w)));
    for (int w = 0; w < 4; ++w) {
        // The number is copied, since the loop goes on changing its own while the thread runs.
        writers.emplace_back([&, w] {
            // Each write must succeed, so no writer may take another's temporary for a stale one
            // and remove it.
            for (int i = 0; i < 25; ++i) EXPECT_FALSE(write(dir / "out.json", texts[w]));
        });
    }
    for (auto& t : writers) t.join();
    // Which writer comes last is not fixed, so any one of the whole texts will do.
    EXPECT_NE(std::find(texts.begin(), texts.end(), read(dir / "out.json")), texts.end());
    EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

TEST_F(AtomicFile, AnUncommittedReplacementLeavesNothing) {
    put(dir / "song.flac", "audio");
    std::error_code ec;
    {
        // Nothing commits it, so leaving the block must remove the temporary.
        FileReplacement r = FileReplacement::begin(dir / "song.flac", ec);
        ASSERT_FALSE(ec);
        EXPECT_EQ(r.temp_path().parent_path(), dir);
        EXPECT_EQ(::write(r.fd(), "partial", 7), 7);
        // Shows that a temporary did exist; otherwise finding none after the block would prove
        // nothing.
        EXPECT_EQ(temporaries(dir).size(), 1u);
    }
    EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
    EXPECT_EQ(read(dir / "song.flac"), "audio");

    // A long name is cut so that the temporary name still fits the file system.
    const std::string long_name = std::string(250, 'n') + ".flac";
    put(dir / long_name, "audio");
    EXPECT_FALSE(write(dir / long_name, "new"));
    EXPECT_EQ(read(dir / long_name), "new");
}

}  // namespace
}  // namespace tavro
