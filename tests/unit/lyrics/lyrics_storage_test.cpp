// Finding, reading and writing a song's side file, and the save's answers and refusals. Files
// here hold no audio; tag items are written and read back over the bridge with generated songs.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/json_writer.h"
#include "music/lyrics/lyrics_edit.h"
#include "music/lyrics/lyrics_storage.h"
#include "music/lyrics/sidecar_lyrics.h"
#include "music/lyrics/song_save_lock.h"

namespace tavro::lyrics {
namespace {

namespace fs = std::filesystem;

// Every test gets a fresh folder of its own, so leftovers of one can't change what another finds
// and names() can list the exact contents.
class LyricsStorage : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/tavro-lyrics-XXXXXX";
        dir = fs::path(mkdtemp(tmpl)).string();
    }
    // remove_all deletes symbolic links themselves and doesn't follow them, so the links made by
    // some tests need no handling of their own.
    void TearDown() override { fs::remove_all(dir); }

    // The name may contain folders, which are created first. The full path is returned for use as
    // the song path.
    std::string put(const std::string& name, const std::string& bytes) {
        std::string p = dir + "/" + name;
        fs::create_directories(fs::path(p).parent_path());
        // The stream is a temporary: it is closed at the end of this statement, so the bytes are
        // in the file before the caller goes on. Binary mode keeps CR and LF as given.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // A file that can't be opened gives an empty string, the same as an empty file. Tests that
    // care about existence check names() or fs::exists as well.
    static std::string slurp(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
        // Directory order is unspecified, so the names are sorted. The order is by byte, which
        // puts "SONG.lrc" before "Song.lrc". Subfolders are listed by name but not entered.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Turns the outcome of a save into text that can be compared. Only CommandError is caught:
    // another exception type escapes and fails the test, which also pins the type the callers
    // receive.
    static std::string save_error(const std::function<void()>& save) {
        try {
            save();
        } catch (const CommandError& e) {
            return e.what();
        }
        // A marker for a normal return, so that a save which wrongly succeeds shows up as a plain
        // mismatch.
        return "(no error)";
    }

    std::string dir;
};

TEST_F(LyricsStorage, StemAndFolderOfASongPath) {
    struct Case {
        std::string path;
        // Absent and empty mean different things. "Song.mp3" has a folder, the empty one, while
        // "/" has neither a stem nor a folder.
        std::optional<std::string> stem, folder;
    } cases[] = {
        {"/m/Song.flac", "Song", "/m"},   {"/m/a.b.mp3", "a.b", "/m"},
        {"/m/.mp3", ".mp3", "/m"},        {"/m/noext", "noext", "/m"},
        {"/Song.mp3", "Song", "/"},       {"Song.mp3", "Song", ""},
        {"/m/Song.mp3/", "Song", "/m"},   {"/", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt}, {"/m/..", std::nullopt, "/m"},
    };
    // Just the last extension is cut, so "a.b.mp3" gives "a.b", and a leading dot starts a name,
    // so ".mp3" stays whole. A trailing slash is ignored. ".." has no stem, yet its folder is
    // still known.
    for (const auto& c : cases) {
        EXPECT_EQ(song_file_stem(c.path), c.stem) << c.path;
        EXPECT_EQ(song_parent_folder(c.path), c.folder) << c.path;
    }
}

TEST_F(LyricsStorage, FindsTheSideFileDirectlyOrByAsciiCase) {
    // C4 opens a two-byte sequence and needs a following byte from 80 to BF; E3 is outside that
    // range, so the text is invalid from its first character.
    const std::string gbk = "\xC4\xE3\xBA\xC3";  // not UTF-8
    // Two files match the song when case is ignored. The exact spelling must win, whatever order
    // the directory lists them in. This needs a file system that tells case apart.
    put("direct/Song.lrc", "[00:01.00]direct\n");
    put("direct/SONG.lrc", "[00:01.00]other\n");
    put("dots/a.b.lrc", "dots");
    put("case/track.LRC", "case");
    put("bom/Song.lrc", "\xEF\xBB\xBF[00:01.00]bom");
    put("gbk/Song.lrc", gbk);
    put("gbk-other/Song.lrc", gbk);
    // The exact name next to it holds invalid bytes. The search must go on to this file instead of
    // stopping at the first match by name.
    put("gbk-other/sONG.Lrc", "utf8 beside gbk");
    // Four near misses: a longer stem, a longer extension, a shorter extension, and the song's
    // full name with .lrc added. None may count as the side file of near/Song.mp3.
    put("near/Songs.lrc", "x");
    put("near/Song.lrcx", "x");
    put("near/Song.lr", "x");
    put("near/Song.mp3.lrc", "x");
    // A folder with a matching name is no side file.
    fs::create_directories(dir + "/folder/SONG.lrc");
    fs::create_directories(dir + "/fifo");
    // Opening a FIFO for reading blocks until a writer comes. If the lookup opened anything but
    // regular files, this test would hang rather than fail.
    ASSERT_EQ(mkfifo((dir + "/fifo/Song.lrc").c_str(), 0600), 0);
    fs::create_directories(dir + "/linked");
    put("linked-target.txt", "through a link");
    // A link to a regular file is accepted. The path reported is that of the link, in its own
    // spelling, not that of its target.
    fs::create_symlink(dir + "/linked-target.txt", dir + "/linked/song.LRC");

    struct Case {
        std::string song;
        std::optional<std::string> text, path;
    } cases[] = {
        {"direct/Song.flac", "[00:01.00]direct\n", "direct/Song.lrc"},
        {"dots/a.b.mp3", "dots", "dots/a.b.lrc"},
        {"case/Track.MP3", "case", "case/track.LRC"},
        // The song itself need not exist.
        {"case/TRACK.flac", "case", "case/track.LRC"},
        {"bom/Song.mp3", "\xEF\xBB\xBF[00:01.00]bom", "bom/Song.lrc"},
        {"gbk/Song.mp3", std::nullopt, std::nullopt},
        {"gbk-other/Song.mp3", "utf8 beside gbk", "gbk-other/sONG.Lrc"},
        {"near/Song.mp3", std::nullopt, std::nullopt},
        {"folder/Song.mp3", std::nullopt, std::nullopt},
        {"fifo/Song.mp3", std::nullopt, std::nullopt},
        {"linked/Song.mp3", "through a link", "linked/song.LRC"},
        {"missing/Song.mp3", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto found = read_sidecar_lyrics(dir + "/" + c.song);
        // Presence is asserted first, so the lines below can read the expected text and path
        // whenever something was found.
        ASSERT_EQ(found.has_value(), c.text.has_value()) << c.song;
        if (!found) continue;
        // The text comes back unchanged, with a byte order mark still in front where the file has
        // one.
        EXPECT_EQ(found->text, *c.text) << c.song;
        EXPECT_EQ(found->path, dir + "/" + *c.path) << c.song;
    }
    // Neither path has a stem to look for, so the answer is nothing rather than an error.
    EXPECT_FALSE(read_sidecar_lyrics("/"));
    EXPECT_FALSE(read_sidecar_lyrics(""));
}

TEST_F(LyricsStorage, TagsComeBeforeTheSideFileAndNothingIsEmpty) {
    // Bytes no tag reader takes: the tags count as none, and the side file answers.
    put("Song.mp3", "not audio");
    // The outer spaces must survive loading, since an editor would otherwise save back something
    // different from what was on disk.
    put("Song.lrc", "  [00:01.00]kept untrimmed \n");
    LoadedLyrics side = load_song_lyrics(dir + "/Song.mp3");
    EXPECT_EQ(side.text, "  [00:01.00]kept untrimmed \n");
    EXPECT_EQ(side.source, LyricsStorageSource::Sidecar);
    EXPECT_EQ(side.side_file, dir + "/Song.lrc");

    // This song doesn't exist and has no side file. Loading answers with empty text and the Empty
    // source instead of throwing, and Song.lrc isn't taken for it although it lies in the same
    // folder.
    LoadedLyrics none = load_song_lyrics(dir + "/Other.mp3");
    EXPECT_EQ(none.text, "");
    EXPECT_EQ(none.source, LyricsStorageSource::Empty);
    EXPECT_EQ(none.side_file, std::nullopt);
}

TEST_F(LyricsStorage, EditRecordAndPayloadOfASideFile) {
    fs::create_directories(dir + "/real");
    // The song is reached through a linked folder, so the test can tell a resolved path from one
    // that merely repeats the input.
    fs::create_symlink(dir + "/real", dir + "/via");
    put("real/Song.mp3", "x");
    put("real/SONG.lrc", "[00:01.00]line\n[00:01.00]translation\n");
    auto edit = get_song_lyrics_for_edit(dir + "/via/Song.mp3");
    // The source path is resolved: asked through /via, it answers with /real, and with the file's
    // spelling on disk, SONG.lrc. The expected text uses the canonical form of the temporary
    // folder because that may itself lie behind a link.
    EXPECT_EQ(to_json_text(edit),
              R"({"lyrics":"[00:01.00]line\n[00:01.00]translation\n","source":"sidecar",)"
              R"("sourcePath":")" +
                  fs::canonical(dir).string() + R"(/real/SONG.lrc"})");
    // With no source the path is written as null and the key stays, unlike the optional keys of
    // the payload.
    EXPECT_EQ(to_json_text(get_song_lyrics_for_edit(dir + "/real/None.mp3")),
              R"({"lyrics":"","source":"empty","sourcePath":null})");
    EXPECT_EQ(get_song_lyrics(dir + "/via/Song.mp3"), "[00:01.00]line\n[00:01.00]translation\n");
    EXPECT_EQ(get_song_lyrics_payload(dir + "/via/Song.mp3").raw_lyrics,
              "[00:01.00]line\n[00:01.00]translation\n");
    EXPECT_EQ(get_song_lyrics_payload(dir + "/real/None.mp3").raw_lyrics, "");
}

// A target must lie in the song's own folder, have the song's stem and end in .lrc, with ASCII
// case ignored. This is what keeps a save from overwriting another file.
TEST_F(LyricsStorage, OnlyTheSongsOwnSideFilesAreTargets) {
    const std::string song = dir + "/music/Song.mp3";
    put("music/Song.mp3", "x");
    put("music/x.lrc", "x");
    put("other/Song.lrc", "x");
    // A second way to the same folder. Folders are compared after resolving links, "." and "..",
    // so alias/Song.lrc is allowed, while the equally named file in other/ is not.
    fs::create_symlink(dir + "/music", dir + "/alias");
    struct Case {
        std::string target;
        bool allowed;
    } cases[] = {
        {dir + "/music/Song.lrc", true},
        {dir + "/music/song.LRC", true},
        {dir + "/music/./SONG.Lrc", true},
        {dir + "/alias/Song.lrc", true},
        {dir + "/other/../music/Song.lrc", true},
        {dir + "/music/Song.mp3", false},
        {dir + "/music/Song.lrc.mp3", false},
        {dir + "/music/Song.txt", false},
        {dir + "/music/Songs.lrc", false},
        {dir + "/music/x.lrc", false},
        {dir + "/other/Song.lrc", false},
        {dir + "/music/sub/Song.lrc", false},
        {dir + "/music/Song.lrc/", false},
        {dir + "/music/Song.lrc/.", false},
        {"Song.lrc", false},
        {"/etc/passwd", false},
    };
    // The allowed files don't exist in this folder, so the check must also work for a side file
    // that is yet to be written. A trailing slash or "/." names a folder and is refused, and so is
    // a relative path.
    for (const auto& c : cases) EXPECT_EQ(is_side_file_of(song, c.target), c.allowed) << c.target;
    // A song that is itself named .lrc is never its own side file.
    put("music/Notes.lrc", "song");
    // Folder, stem and extension all match here, so the song needs an exclusion of its own.
    // Without it, saving lyrics would replace the song.
    EXPECT_FALSE(is_side_file_of(dir + "/music/Notes.lrc", dir + "/music/Notes.lrc"));
}

TEST_F(LyricsStorage, WritesTheSideFileBesideTheSongOrAtTheGivenOne) {
    const std::string song = put("Song.mp3", "audio");
    // The writer answers with a resolved path, so the expected one is built from the canonical
    // folder.
    const std::string canonical = fs::canonical(dir).string();
    struct Case {
        // No target and a blank one mean the same: the song's stem with .lrc, beside the song.
        std::optional<std::string> target;
        std::string lyrics, written;
    } cases[] = {
        {std::nullopt, "[00:01.00]a\r\nb", "Song.lrc"},
        {"  \t", "blank target", "Song.lrc"},
        {dir + "/SONG.lrc", "upper", "SONG.lrc"},
        {std::nullopt, "   ", "Song.lrc"},  // blank lyrics are written, not deleted
    };
    // The cases run in order in one folder. The third creates SONG.lrc beside the existing
    // Song.lrc, and the fourth then overwrites Song.lrc alone, so the two files stay separate.
    for (const auto& c : cases) {
        EXPECT_EQ(write_lyrics_sidecar(song, c.target, c.lyrics), canonical + "/" + c.written);
        EXPECT_EQ(slurp(dir + "/" + c.written), c.lyrics);
    }
    EXPECT_EQ(slurp(song), "audio");
    // The exact list also shows that no temporary file is left after four writes.
    EXPECT_EQ(names(), (std::vector<std::string>{"SONG.lrc", "Song.lrc", "Song.mp3"}));
}

// Each case must fail before the first byte is written. The checks after the loop compare the
// whole folder, not just the file that was named.
TEST_F(LyricsStorage, RefusedTargetsAndMissingSongsWriteNothing) {
    const std::string song = put("Song.mp3", "audio");
    put("elsewhere/keep.txt", "keep");
    struct Case {
        std::string song;
        // The Empty source goes through the same target check as Sidecar. Having had no lyrics
        // before doesn't open up other places to write to.
        LyricsStorageSource source;
        std::optional<std::string> target;
        std::string error;
    } cases[] = {
        {song, LyricsStorageSource::Sidecar, song, std::string(kNotASideFileText)},
        {song, LyricsStorageSource::Empty, dir + "/elsewhere/Song.lrc",
         std::string(kNotASideFileText)},
        {song, LyricsStorageSource::Sidecar, dir + "/elsewhere/keep.txt",
         std::string(kNotASideFileText)},
        {dir + "/Gone.mp3", LyricsStorageSource::Sidecar, std::nullopt, "Song file does not exist"},
        {dir + "/Gone.mp3", LyricsStorageSource::Embedded, std::nullopt,
         "Song file does not exist"},
    };
    // The first case names the song itself as target, so a missing check would replace audio with
    // lyrics. A missing song gives the same text for either storage, before the writer or the tag
    // code can give an error of its own.
    for (const auto& c : cases) {
        EXPECT_EQ(save_error([&] { save_song_lyrics(c.song, "lyrics", c.source, c.target); }),
                  c.error)
            << c.song << " " << c.target.value_or("-");
    }
    EXPECT_EQ(slurp(song), "audio");
    EXPECT_EQ(slurp(dir + "/elsewhere/keep.txt"), "keep");
    // "elsewhere" is the folder made by put() above. Neither Gone.mp3 nor a side file for it has
    // appeared.
    EXPECT_EQ(names(), (std::vector<std::string>{"Song.mp3", "elsewhere"}));
    EXPECT_EQ(fs::exists(dir + "/elsewhere/Song.lrc"), false);
}

TEST_F(LyricsStorage, SaveAnswersWhereTheLyricsWent) {
    const std::string song = put("Song.mp3", "audio");
    const std::string canonical = fs::canonical(dir).string();
    // A song without lyrics is saved to a side file. The answer names the place used, "sidecar",
    // and not the "empty" that was passed in.
    EXPECT_EQ(to_json_text(
                  save_song_lyrics(song, "[00:01.00]x", LyricsStorageSource::Empty, std::nullopt)),
              R"({"lyrics":"[00:01.00]x","source":"sidecar","sourcePath":")" + canonical +
                  R"(/Song.lrc"})");
    // Bytes that are not audio: the reader's error, and the file stays as it was.
    EXPECT_NE(save_error([&] {
                  // Only the fact of an error is checked, as its text comes from the tag code. The
                  // side file is passed as target but must keep its old lyrics: a failed tag write
                  // doesn't fall back to it.
                  save_song_lyrics(song, "x", LyricsStorageSource::Embedded, dir + "/Song.lrc");
              }),
              "(no error)");
    EXPECT_EQ(slurp(song), "audio");
    EXPECT_EQ(slurp(dir + "/Song.lrc"), "[00:01.00]x");
}

TEST_F(LyricsStorage, ASideFileWriteThatFailsKeepsTheOldFileWhole) {
    const std::string song = put("Song.mp3", "audio");
    put("Song.lrc", "old lyrics");
    // Far more than the limit of 4096 bytes set below, so the write can begin but can't finish.
    const std::string big(100000, 'x');

    // A file-size limit makes the real writer's write() fail part-way (EFBIG).
    struct rlimit old_limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Passing the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, write() returns EFBIG instead and the error can be tested.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    // Just the soft limit is lowered. The hard limit stays, so the old value can be put back
    // without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error = save_error([&] { write_lyrics_sidecar(song, std::nullopt, big); });
    // The limit holds for the whole process, so it is lifted before the checks below write output.
    // save_error returns normally after a CommandError, so these two lines are reached.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);

    EXPECT_EQ(error, "File too large (os error 27)");
    // The old text must be whole, neither cut nor mixed with the new one: a failed write may not
    // touch the file in place.
    EXPECT_EQ(slurp(dir + "/Song.lrc"), "old lyrics");
    // The partly written data must be gone too, not left behind under a temporary name.
    EXPECT_EQ(names(), (std::vector<std::string>{"Song.lrc", "Song.mp3"}));

    // An injected writer's failure is answered with its text, the old file untouched.
    error = save_error([&] {
        // The writer is a parameter, taking the bytes and a path and returning an error code. That
        // allows a full disk to be tried without filling one.
        write_lyrics_sidecar(song, std::nullopt, "new", [](std::string_view, const fs::path&) {
            // The generic category makes the code an errno value: ENOSPC is 28 on Linux, which
            // gives both the text and the number expected below.
            return std::error_code(ENOSPC, std::generic_category());
        });
    });
    EXPECT_EQ(error, "No space left on device (os error 28)");
    EXPECT_EQ(slurp(dir + "/Song.lrc"), "old lyrics");
}

TEST_F(LyricsStorage, NoFolderIsCreatedForASideFile) {
    // The folder is missing as well as the song. The writer reports the system's error and must
    // not create the folder on the way.
    std::string error =
        save_error([&] { write_lyrics_sidecar(dir + "/missing/Song.mp3", std::nullopt, "x"); });
    EXPECT_EQ(error, "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(dir + "/missing"));
    // "/" has no stem from which a side file could be named, so the refusal comes from the path
    // check and not from the file system.
    EXPECT_EQ(save_error([&] { write_lyrics_sidecar("/", std::nullopt, "x"); }),
              "Invalid song path");
}

TEST_F(LyricsStorage, SavesOfOneSongShareOneLock) {
    auto a = song_save_lock("/m/a.mp3");
    // The handles themselves are compared: the same path must lead to the same mutex, or two saves
    // of one song could run at once. Another path gets another mutex, so different songs don't
    // wait for each other.
    EXPECT_EQ(song_save_lock("/m/a.mp3"), a);
    EXPECT_NE(song_save_lock("/m/b.mp3"), a);
    // While one save holds the song's lock, another of the same song waits for it.
    std::unique_lock held(*a);
    // A plain bool is enough. The thread sets it while holding the mutex, and this side reads it
    // either while holding that mutex or after join().
    bool second_done = false;
    std::thread other([&] {
        // The thread asks for the lock by path instead of using a, as a second save would.
        auto lock = song_save_lock("/m/a.mp3");
        std::lock_guard guard(*lock);
        second_done = true;
    });
    // Gives the thread time to reach the mutex. If it starts late, the next check still holds, so
    // a slow machine can't make the test fail; it merely proves less.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(second_done);
    // Must come before join(): the thread can't finish while the mutex is held, and both sides
    // would wait forever.
    held.unlock();
    other.join();
    EXPECT_TRUE(second_done);
}

}  // namespace
}  // namespace tavro::lyrics
