// A tag save puts a new copy of the song in place, or leaves the song byte for byte as it was
// with nothing beside it: on a full disk, when the song changes or goes meanwhile, when the
// copy does not read back, and where the folder allows no new files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "disk_conditions.h"
#include "music/tags/song_rewrite.h"

namespace tavro::tags {
namespace {

namespace fs = std::filesystem;
using testing_support::SmallDisk;

// The length is passed along, so a zero byte in the string does not end it.
TagLib::ByteVector bv(const std::string& s) {
    return TagLib::ByteVector(s.data(), static_cast<unsigned int>(s.size()));
}

class SongRewrite : public testing_support::ScratchFolder {
  protected:
    // Follows links, and gives 0 when the file cannot be examined.
    static ino_t inode(const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // Builds an edit that replaces the first three bytes: with "TAG", "ID3 real" becomes "TAG
    // real". A nullopt result means the edit succeeded; a string is its error text. The bytes are
    // captured by value because the edit is called after this function has returned.
    static SongEdit tag_of(std::string bytes) {
        return [bytes](ReplacementStream& s) -> std::optional<std::string> {
            s.insert(bv(bytes), 0, 3);
            return std::nullopt;
        };
    }
    // Accepts whatever copy was written, for the cases where the read-back check is not the
    // subject.
    static bool reads_back(const std::string&) { return true; }
};

TEST_F(SongRewrite, TheNewCopyTakesTheSongsPlaceModeAndOwner) {
    const fs::path song = dir / "Song.mp3";
    put(song, "ID3 then audio");
    // A mode that new files do not get by default, so a copy that did not take over the song's
    // mode would show.
    ASSERT_EQ(::chmod(song.c_str(), 0604), 0);
    // Giving a file to another user needs root, so the owner is set and checked only then.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(song.c_str(), 1234, 5678), 0);
    }
    const ino_t before = inode(song);
    EXPECT_EQ(rewrite_song(song, tag_of("A LONGER TAG"), reads_back), std::nullopt);
    EXPECT_EQ(read(song), "A LONGER TAG then audio");
    // A different inode shows that another file took the song's place, and that the old one was
    // not written over.
    EXPECT_NE(inode(song), before);
    struct stat st {};
    ASSERT_EQ(::stat(song.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    if (root) {
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 5678u);
    }
    EXPECT_EQ(names(dir), std::vector<std::string>{"Song.mp3"});

    // A song that is a link: the file it names is replaced, the link stays.
    fs::create_directory(dir / "store");
    put(dir / "store" / "real.mp3", "ID3 real");
    // The target is relative to the link's own folder, so the replacement belongs in store, beside
    // the real file, and not beside the link.
    fs::create_symlink("store/real.mp3", dir / "Linked.mp3");
    EXPECT_EQ(rewrite_song(dir / "Linked.mp3", tag_of("TAG"), reads_back), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(dir / "Linked.mp3"));
    EXPECT_EQ(read(dir / "store" / "real.mp3"), "TAG real");
    EXPECT_EQ(names(dir / "store"), std::vector<std::string>{"real.mp3"});
}

TEST_F(SongRewrite, ASaveThatDoesNotGoThroughLeavesTheSongAlone) {
    const fs::path song = dir / "Song.flac";
    const std::string bytes = "fLaC and the audio";
    struct Case {
        const char* what;
        SongEdit edit;
        SavedCheck check;
        std::optional<std::string> error;
    } cases[] = {
        {"nothing to change",
         [](ReplacementStream&) -> std::optional<std::string> { return std::nullopt; }, reads_back,
         std::nullopt},
        {"the edit fails",
         [](ReplacementStream& s) -> std::optional<std::string> {
             // The edit has already changed the stream when it reports its error, so the half-made
             // change must be dropped and the error text passed on unchanged.
             s.insert(bv("half"), 0, 0);
             return "the item is gone";
         },
         reads_back, "the item is gone"},
        {"the copy does not read back", tag_of("TAG"), [](const std::string&) { return false; },
         std::string(kSavedCopyUnreadableText)},
    };
    for (const auto& c : cases) {
        put(song, bytes);
        const ino_t before = inode(song);
        EXPECT_EQ(rewrite_song(song, c.edit, c.check), c.error) << c.what;
        EXPECT_EQ(read(song), bytes) << c.what;
        // An unchanged inode is stricter than equal bytes: even an identical copy put in the
        // song's place would fail here. That includes the edit with nothing to change, which
        // succeeds without a replacement.
        EXPECT_EQ(inode(song), before) << c.what;
        EXPECT_EQ(names(dir), std::vector<std::string>{"Song.flac"}) << c.what;
    }
    // A missing song is reported as an error string like other failures, not as an exception.
    EXPECT_EQ(rewrite_song(dir / "Gone.flac", tag_of("x"), reads_back),
              "No such file or directory (os error 2)");
}

TEST_F(SongRewrite, ASongChangedOrRemovedMeanwhileIsNotReplaced) {
    const fs::path song = dir / "Song.mp3";
    struct Case {
        const char* what;
        // Called from inside the edit, when the rewrite has begun but the new copy is not yet in
        // place.
        std::function<void()> meanwhile;
        std::optional<std::string> after;  // the song's bytes then; none: removed
    } cases[] = {
        {"written to", [&] { std::ofstream(song, std::ios::app) << " more"; }, "ID3 audio more"},
        {"replaced",
         [&] {
             // The rename leaves a song at the same path but with another inode, so checking only
             // that the path exists would miss it.
             put(dir / "other", "other song");
             fs::rename(dir / "other", song);
         },
         "other song"},
        {"removed", [&] { fs::remove(song); }, std::nullopt},
    };
    for (const auto& c : cases) {
        put(song, "ID3 audio");
        auto edit = [&](ReplacementStream& s) -> std::optional<std::string> {
            s.insert(bv("NEW TAG"), 0, 3);
            c.meanwhile();
            return std::nullopt;
        };
        EXPECT_EQ(rewrite_song(song, edit, reads_back), std::string(kSongChangedText)) << c.what;
        // The outside change has to win: the song keeps the bytes the other writer left, and a
        // removed song does not come back.
        EXPECT_EQ(fs::exists(song) ? std::optional(read(song)) : std::nullopt, c.after) << c.what;
        // One name is the song itself and none is the removed case; a second would be a leftover
        // copy.
        EXPECT_LE(names(dir).size(), 1u) << c.what;
    }
}

TEST_F(SongRewrite, AFullDiskFailsTheSaveAndLeavesNoCopy) {
    struct Case {
        const char* what;
        std::size_t song_bytes;
    } cases[] = {
        {"the copy does not fit", 200 * 1024},
        {"the grown tag does not fit", 16 * 1024},
    };
    for (const auto& c : cases) {
        // The disk has room for the song and 64 KiB more, so the two cases fail at different
        // steps. A copy of the 200 KiB song already exceeds the spare room, while a copy of the 16
        // KiB song fits and the 1 MiB tag then does not.
        SmallDisk disk(c.song_bytes + 64 * 1024);
        if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
        const fs::path song = disk.path() / "Song.mp3";
        const std::string bytes(c.song_bytes, 'a');
        put(song, bytes);
        EXPECT_EQ(rewrite_song(song, tag_of(std::string(1 << 20, 'T')), reads_back),
                  "No space left on device (os error 28)")
            << c.what;
        EXPECT_EQ(read(song), bytes) << c.what;
        EXPECT_EQ(names(disk.path()), std::vector<std::string>{"Song.mp3"}) << c.what;
    }
}

TEST_F(SongRewrite, AFolderThatAllowsNoNewFilesIsRefused) {
    uid_t uid;
    gid_t gid;
    if (!testing_support::nobody_ids(uid, gid)) GTEST_SKIP() << "needs root to act as nobody";
    // Others may enter and read the folder but not create files in it, so no copy can be placed
    // beside the song.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    const fs::path song = dir / "Song.mp3";
    put(song, "ID3 audio");
    // The song belongs to the user who saves, so its own permissions are not what stops the save;
    // the refusal has to come from the folder.
    ASSERT_EQ(::chown(song.c_str(), uid, gid), 0);
    // The answer travels back as the exit status: 1 for the expected text.
    int got = testing_support::run_as(uid, gid, [&] {
        return rewrite_song(song, tag_of("TAG"), reads_back) == std::string(kFolderClosedText) ? 1
                                                                                               : 2;
    });
    EXPECT_EQ(got, 1);
    EXPECT_EQ(read(song), "ID3 audio");
    EXPECT_EQ(names(dir), std::vector<std::string>{"Song.mp3"});
}

}  // namespace
}  // namespace tavro::tags
