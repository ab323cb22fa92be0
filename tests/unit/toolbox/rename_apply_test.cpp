/*
 * Applies batches of renames to real files under the fixture's root and checks that disk, library
 * rows and reported lines agree. Operations run in order, each seeing what earlier ones left
 * behind, and a failure adds one line without stopping the rest. A rename counts only if the
 * database can follow it; otherwise the file gets its old name back.
 */
#include "toolbox/rename_apply.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "../files/files_fixture.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

using testing_support::FilesFixture;
using Strings = std::vector<std::string>;

class RenameApply : public FilesFixture {
  protected:
    std::uint32_t apply(const std::vector<RenameOperation>& ops) {
        // The line arrives as a view, so it is copied into a string to outlast the callback.
        return apply_rename(*db, ops, [&](std::string_view line) { lines.emplace_back(line); });
    }
    // A library song with two listens in its history.
    std::int64_t song(const std::string& rel, const std::string& bytes) {
        auto path = write(root / rel, bytes);
        auto id = add_song(path);
        // The path is pasted into the SQL text unescaped, so names given to this helper must not
        // contain a single quote.
        exec("INSERT INTO play_history (song_path, played_at, song_id, event) VALUES ('" + path +
             "', 1, " + std::to_string(id) + ", 'play'), ('" + path + "', 2, " +
             std::to_string(id) + ", 'recent')");
        return id;
    }
    std::string failure(const std::string& from, const std::string& to) {
        return "Failed to rename \"" + from + "\" to \"" + to + "\"\n";
    }

    // Lines pile up over all apply calls within a test; each test gets a new fixture object and
    // starts empty.
    Strings lines;
};

TEST_F(RenameApply, TwoOntoOneNameRenamesTheFirstOnly) {
    auto a = write(root / "a/01 Intro.mp3", "one");
    auto b = write(root / "a/02 Intro.mp3", "two");
    // The second operation finds the name already taken by the first and is refused, so no file is
    // overwritten.
    EXPECT_EQ(apply({{a, "Intro.mp3"}, {b, "Intro.mp3"}}), 1u);
    EXPECT_EQ(read(root / "a/Intro.mp3"), "one");
    EXPECT_EQ(read(b), "two");
    EXPECT_EQ(lines, Strings{failure(b, at("a/Intro.mp3"))});
}

TEST_F(RenameApply, CountsWhatRenamedAndReportsTheRest) {
    auto song = write(root / "a/song.mp3", "s");
    auto other = write(root / "a/other.mp3", "o");
    // Of the eleven operations, two succeed, seven are reported and two are passed over silently.
    // The third uses the path the second one created, and renaming a file onto its own name counts
    // as a success.
    const std::vector<RenameOperation> ops = {
        {at("a/missing.mp3"), "x.mp3"},  // no source
        {song, "Song.mp3"},              // a change of letter case only
        {at("a/Song.mp3"), "Song.mp3"},  // onto its own name
        {other, "../out.mp3"},
        {other, "sub/out.mp3"},
        {other, ".."},
        {other, "."},
        {other, ""},
        {"", "x.mp3"},  // no parent: passed over silently
        {"/", "x.mp3"},
        {at("no-folder/x.mp3"), "y.mp3"},
    };
    EXPECT_EQ(apply(ops), 2u);
    EXPECT_EQ(read(root / "a/Song.mp3"), "s");
    EXPECT_FALSE(there(song));
    EXPECT_EQ(read(other), "o");
    EXPECT_FALSE(there(root / "out.mp3"));
    // Targets are reported as the folder plus the name as given, without resolving "..", and an
    // empty name leaves the path ending in a slash.
    EXPECT_EQ(lines, (Strings{failure(at("a/missing.mp3"), at("a/x.mp3")),
                              failure(other, at("a/../out.mp3")),
                              failure(other, at("a/sub/out.mp3")), failure(other, at("a/..")),
                              failure(other, at("a/.")), failure(other, at("a/")),
                              failure(at("no-folder/x.mp3"), at("no-folder/y.mp3"))}));
    EXPECT_EQ(apply({}), 0u);
}

TEST_F(RenameApply, RefusesNamesThePreviewSkipsAndAnythingButARegularFile) {
    auto song = write(root / "a/song.mp3", "s");
    fs::create_directories(root / "a/Album");
    fs::create_symlink(root / "a/Album", root / "a/linked");
    // 252 + 4 makes 256 bytes, one more than the 255 that common file systems allow in a name.
    const std::string long_name = std::string(252, 'x') + ".mp3";
    const std::vector<RenameOperation> ops = {
        {song, ".mp3"},
        {song, ". Title.mp3"},
        {song, long_name},
        {at("a/Album"), "Renamed"},
        {at("a/linked"), "Renamed"},
    };
    EXPECT_EQ(apply(ops), 0u);
    EXPECT_EQ(read(song), "s");
    EXPECT_TRUE(fs::is_directory(root / "a/Album"));
    EXPECT_EQ(lines,
              (Strings{failure(song, at("a/.mp3")), failure(song, at("a/. Title.mp3")),
                       failure(song, at("a/" + long_name)), failure(at("a/Album"), at("a/Renamed")),
                       failure(at("a/linked"), at("a/Renamed"))}));
}

TEST_F(RenameApply, StoredPathsAndHistoryFollowWithTheirIds) {
    auto first = song("a/01 One.mp3", "1");
    auto second = song("a/02 Two.mp3", "2");
    // This song is left out of the batch, to show that rows of files not renamed stay as they are.
    auto kept = song("a/03 Three.mp3", "3");
    EXPECT_EQ(apply({{at("a/01 One.mp3"), "One.mp3"}, {at("a/02 Two.mp3"), "Two.mp3"}}), 2u);
    EXPECT_EQ(column("SELECT id || ' ' || path FROM songs ORDER BY id"),
              (Strings{std::to_string(first) + " " + at("a/One.mp3"),
                       std::to_string(second) + " " + at("a/Two.mp3"),
                       std::to_string(kept) + " " + at("a/03 Three.mp3")}));
    // Both history rows of a renamed song change path, whatever their event, and keep their song
    // id.
    EXPECT_EQ(column("SELECT song_id || ' ' || event || ' ' || song_path FROM play_history "
                     "ORDER BY id"),
              (Strings{std::to_string(first) + " play " + at("a/One.mp3"),
                       std::to_string(first) + " recent " + at("a/One.mp3"),
                       std::to_string(second) + " play " + at("a/Two.mp3"),
                       std::to_string(second) + " recent " + at("a/Two.mp3"),
                       std::to_string(kept) + " play " + at("a/03 Three.mp3"),
                       std::to_string(kept) + " recent " + at("a/03 Three.mp3")}));
    EXPECT_TRUE(lines.empty());
}

TEST_F(RenameApply, AFileWhoseRowCannotFollowIsRenamedBack) {
    song("a/01 One.mp3", "1");
    song("a/02 Two.mp3", "2");
    // A row whose file has gone still holds the second target.
    add_song(at("a/Two.mp3"));
    // The target is free on disk, so only the songs table stands in the way. Undoing the second
    // rename leaves the first in place, hence a count of 1.
    EXPECT_EQ(apply({{at("a/01 One.mp3"), "One.mp3"}, {at("a/02 Two.mp3"), "Two.mp3"}}), 1u);
    EXPECT_EQ(read(root / "a/One.mp3"), "1");
    EXPECT_EQ(read(root / "a/02 Two.mp3"), "2");
    EXPECT_FALSE(there(root / "a/Two.mp3"));
    EXPECT_EQ(lines, Strings{failure(at("a/02 Two.mp3"), at("a/Two.mp3"))});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM songs WHERE path = '" + at("a/One.mp3") + "'"), "1");
    // The history must still use the old path, with both rows, to match the file that was put
    // back.
    EXPECT_EQ(
        scalar("SELECT COUNT(*) FROM play_history WHERE song_path = '" + at("a/02 Two.mp3") + "'"),
        "2");
}

TEST_F(RenameApply, APoisonedLockRenamesEveryFileBack) {
    auto path = write(root / "a/01 One.mp3", "1");
    // An exception thrown inside the callback leaves the connection's lock poisoned, so later
    // database work fails.
    EXPECT_ANY_THROW(db->with([](sql::Connection&) -> int { throw std::runtime_error("fault"); }));
    // No song row exists for this file, so the refusal comes from the unusable database and not
    // from a clash of paths.
    EXPECT_EQ(apply({{path, "One.mp3"}}), 0u);
    EXPECT_EQ(read(path), "1");
    EXPECT_FALSE(there(root / "a/One.mp3"));
    EXPECT_EQ(lines, Strings{failure(path, at("a/One.mp3"))});
}

}  // namespace
}  // namespace tavro
