/*
 * Checks that moving a song's file and updating its database rows succeed or fail together. The
 * functions move on disk first and then change songs and play_history, so a failure in the second
 * step has to bring the file back. The tests force such failures with a stale row that holds the
 * target path, a poisoned database lock, and a trigger that refuses updates. Single moves report a
 * plain message, while a batch skips entries that cannot move and reports whole-batch failures as
 * a code with a message.
 */
#include "music/files/song_moves.h"

#include <fstream>
#include <stdexcept>

#include <functional>

#include <gtest/gtest.h>

#include "files_fixture.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

using testing_support::FilesFixture;
using Strings = std::vector<std::string>;

class SongMoves : public FilesFixture {
  protected:
    // A library song with `plays` listens.
    std::int64_t song(const std::string& rel, const std::string& bytes, int plays = 1) {
        auto path = write(root / rel, bytes);
        auto id = add_song(path);
        for (int i = 0; i < plays; ++i) {
            with([&](sql::Connection& c) {
                auto st = c.prepare(
                    "INSERT INTO play_history (song_path, played_at, song_id) VALUES (?1, 1, ?2)");
                st.bind(1, std::string_view(path)).bind(2, id);
                st.run();
            });
        }
        return id;
    }
    std::string stored(std::int64_t id) {
        return scalar("SELECT path FROM songs WHERE id = " + std::to_string(id));
    }
    Strings history() {
        return column("SELECT song_path FROM play_history ORDER BY song_path, id");
    }
    // The number of journal records is part of the snapshot, so a refused or undone move that
    // leaves its record behind also fails the comparison.
    Strings db_snapshot() {
        auto rows = column("SELECT id || ' ' || path FROM songs ORDER BY id");
        auto h = history();
        rows.insert(rows.end(), h.begin(), h.end());
        rows.push_back("journal " + scalar("SELECT COUNT(*) FROM file_moves"));
        return rows;
    }
    // An exception thrown inside with() marks the database as poisoned. Nothing here lifts that
    // again, so the tests call this after their checks of the rows.
    void poison() {
        try {
            db->with([](sql::Connection&) -> int { throw std::logic_error("fault"); });
        } catch (const std::logic_error&) {
        }
        ASSERT_TRUE(db->poisoned());
    }
    // Every later UPDATE of songs first puts a file at the song's old place, then fails, so
    // that the moved file cannot go back.
    void occupy_old_place_then_refuse() {
        // The function is registered before the trigger that calls it, on the same connection.
        // When the update starts, the file has already left its old path, so "squatter" can be
        // written there; RAISE then aborts the update. The order inside the trigger matters, as
        // nothing after RAISE would run.
        with([](sql::Connection& c) {
            sqlite3_create_function(
                c.get(), "occupy", 1, SQLITE_UTF8, nullptr,
                [](sqlite3_context*, int, sqlite3_value** argv) {
                    std::ofstream(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])))
                        << "squatter";
                },
                nullptr, nullptr);
            c.exec(
                "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON songs BEGIN "
                "SELECT occupy(OLD.path); SELECT RAISE(ABORT, 'refused'); END");
        });
    }
    // The answer for a batch that did not fail is no JSON, so it cannot match an expected error by
    // chance.
    std::string batch_error(const std::vector<std::string>& paths, const std::string& folder) {
        try {
            batch_move_music_files(*db, paths, folder);
        } catch (const CommandErrorValue& e) {
            return e.json();
        }
        return "(no error)";
    }
};

TEST_F(SongMoves, AMovedSongTakesItsRowAndHistoryAlong) {
    auto id = song("m/a.mp3", "A", 3);
    // The caller's spelling is normalised while the file still exists.
    move_music_file(*db, at("m/./a.mp3"), at("new/deep/b.mp3"));
    // Neither new nor new/deep existed before, so move_music_file creates the target's missing
    // folders. move_file_to_folder does not: a missing folder is an error there.
    EXPECT_EQ(read(root / "new" / "deep" / "b.mp3"), "A");
    EXPECT_FALSE(there(root / "m" / "a.mp3"));
    EXPECT_EQ(stored(id), at("new/deep/b.mp3"));
    EXPECT_EQ(history(), Strings(3, at("new/deep/b.mp3")));

    move_file_to_folder(*db, at("new/deep/b.mp3"), at("m"));
    EXPECT_EQ(stored(id), at("m/b.mp3"));
    EXPECT_EQ(history(), Strings(3, at("m/b.mp3")));

    // A file outside the library moves and changes no row.
    write(root / "loose.mp3", "L");
    move_file_to_folder(*db, at("loose.mp3"), at("m"));
    EXPECT_EQ(read(root / "m" / "loose.mp3"), "L");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM songs"), "1");
}

TEST_F(SongMoves, AMovedFolderCarriesEverySongBelowIt) {
    // Album2 begins with the same letters as Album. Matching rows by the bare prefix "lib/Album"
    // would catch 3.mp3 too; the match has to end at a path separator.
    auto a = song("lib/Album/1.mp3", "1", 2);
    auto b = song("lib/Album/cd2/2.mp3", "2");
    auto beside = song("lib/Album2/3.mp3", "3");
    move_music_file(*db, at("lib/Album"), at("lib/Renamed"));
    EXPECT_EQ(stored(a), at("lib/Renamed/1.mp3"));
    EXPECT_EQ(stored(b), at("lib/Renamed/cd2/2.mp3"));
    EXPECT_EQ(stored(beside), at("lib/Album2/3.mp3"));
    EXPECT_EQ(history(), (Strings{at("lib/Album2/3.mp3"), at("lib/Renamed/1.mp3"),
                                  at("lib/Renamed/1.mp3"), at("lib/Renamed/cd2/2.mp3")}));
}

TEST_F(SongMoves, RefusalsBeforeTheMoveChangeNothing) {
    song("m/a.mp3", "A");
    write(root / "m" / "b.mp3", "B");
    auto before = db_snapshot();
    struct Case {
        std::function<void()> call;
        std::string error;
    };
    // A path ending in ".." or an empty one has no file name, and that is found before the missing
    // folder x is noticed. Moving a.mp3 into the folder it is already in finds itself at the
    // target and is refused like any other taken name. In the last case b.mp3 stands where a
    // folder would have to be, hence error 20.
    const Case cases[] = {
        {[&] { move_music_file(*db, at("m/missing.mp3"), at("x.mp3")); }, "源文件不存在"},
        {[&] { move_music_file(*db, at("m/a.mp3"), at("m/b.mp3")); }, "Target file already exists"},
        {[&] { move_file_to_folder(*db, at("m/a.mp3"), at("m")); }, "Target file already exists"},
        {[&] { move_file_to_folder(*db, at("m/b.mp3/.."), at("x")); }, "Invalid source filename"},
        {[&] { move_file_to_folder(*db, "", at("x")); }, "Invalid source filename"},
        {[&] { move_file_to_folder(*db, at("m/a.mp3"), at("nowhere")); },
         "No such file or directory (os error 2)"},
        {[&] { move_music_file(*db, at("m/a.mp3"), at("m/b.mp3/c.mp3")); },
         "Not a directory (os error 20)"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.call), c.error);
    EXPECT_EQ(read(root / "m" / "a.mp3"), "A");
    EXPECT_EQ(read(root / "m" / "b.mp3"), "B");
    EXPECT_EQ(db_snapshot(), before);
}

TEST_F(SongMoves, AFailedDatabaseStepPutsTheFileBack) {
    song("m/a.mp3", "A", 2);
    // There is a row for n/a.mp3 but no file, so the disk move goes through and only the UPDATE
    // fails, on the unique path. That reaches the step that puts the file back.
    add_song(at("n/a.mp3"));  // a stale row that still holds the target path
    fs::create_directories(root / "n");
    auto before = db_snapshot();
    EXPECT_EQ(
        error_of([&] { move_file_to_folder(*db, at("m/a.mp3"), at("n")); }),
        "failed to update song path '" + at("m/a.mp3") + "': UNIQUE constraint failed: songs.path");
    EXPECT_EQ(read(root / "m" / "a.mp3"), "A");
    EXPECT_FALSE(there(root / "n" / "a.mp3"));
    EXPECT_EQ(db_snapshot(), before);

    // With the lock poisoned the rows cannot be changed at all, so the file has to end up at its
    // old path here too.
    poison();
    EXPECT_EQ(error_of([&] { move_music_file(*db, at("m/a.mp3"), at("p/a.mp3")); }),
              "poisoned lock: another task failed inside");
    EXPECT_EQ(read(root / "m" / "a.mp3"), "A");
}

TEST_F(SongMoves, OnlyFilesThatCannotGoBackAreNamed) {
    song("m/a.mp3", "A");
    // The file goes to n/a.mp3, the trigger puts a squatter at m/a.mp3 and refuses the update, and
    // the way back then meets error 17. The move back may not overwrite either, so both files stay
    // and the message gives the first failure followed by the file left behind.
    occupy_old_place_then_refuse();
    EXPECT_EQ(error_of([&] { move_music_file(*db, at("m/a.mp3"), at("n/a.mp3")); }),
              "failed to update song path '" + at("m/a.mp3") + "': refused; not moved back: '" +
                  at("n/a.mp3") + "' (File exists (os error 17))");
    EXPECT_EQ(read(root / "n" / "a.mp3"), "A");
    EXPECT_EQ(read(root / "m" / "a.mp3"), "squatter");
}

TEST_F(SongMoves, ABatchSkipsWhatCannotMoveAndReportsTheRestInOrder) {
    auto a = song("src/a.mp3", "A", 2);
    auto b = song("src/b.mp3", "B");
    song("src/taken.mp3", "mine");
    write(root / "dst" / "taken.mp3", "theirs");
    // Of six entries two can move. The others have a taken target, no source, no file name, and a
    // NUL, which the length 12 keeps in the string. The result lists b before a, as the caller
    // did, although a has the older row.
    auto result =
        batch_move_music_files(*db,
                               {at("src/b.mp3"), at("src/taken.mp3"), at("src/missing.mp3"),
                                at("src/.."), at("src/a.mp3"), std::string("bad\0name.mp3", 12)},
                               at("dst"));
    EXPECT_EQ(to_json_text(result), R"({"moved_paths":[{"old_path":")" + at("src/b.mp3") +
                                        R"(","new_path":")" + at("dst/b.mp3") +
                                        R"("},{"old_path":")" + at("src/a.mp3") +
                                        R"(","new_path":")" + at("dst/a.mp3") + R"("}]})");
    EXPECT_EQ(read(root / "src" / "taken.mp3"), "mine");
    EXPECT_EQ(read(root / "dst" / "taken.mp3"), "theirs");
    EXPECT_EQ(stored(a), at("dst/a.mp3"));
    EXPECT_EQ(stored(b), at("dst/b.mp3"));
    // The skipped song keeps its history at src/taken.mp3, so the updates touched the moved songs
    // alone.
    EXPECT_EQ(history(),
              (Strings{at("dst/a.mp3"), at("dst/a.mp3"), at("dst/b.mp3"), at("src/taken.mp3")}));
}

TEST_F(SongMoves, BatchErrorsAreCodeAndMessage) {
    song("src/a.mp3", "A");
    song("src/b.mp3", "B");
    write(root / "file", "f");
    // A target that is a plain file gets the same answer as one that does not exist.
    const std::string not_found = R"({"code":"TARGET_NOT_FOUND","message":"目标文件夹不存在"})";
    EXPECT_EQ(batch_error({at("src/a.mp3")}, at("missing")), not_found);
    EXPECT_EQ(batch_error({at("src/a.mp3")}, at("file")), not_found);
    EXPECT_TRUE(there(root / "src" / "a.mp3"));

    fs::create_directories(root / "dst");
    // The stale row blocks b.mp3 only. Since a.mp3 could be moved and updated by itself, finding
    // it back at src with its old row shows that the batch is undone as a whole.
    add_song(at("dst/b.mp3"));  // stale
    auto before = db_snapshot();
    EXPECT_EQ(batch_error({at("src/a.mp3"), at("src/b.mp3")}, at("dst")),
              R"({"code":"DB_SYNC_FAILED","message":"failed to update song path ')" +
                  at("src/b.mp3") + R"(': UNIQUE constraint failed: songs.path"})");
    EXPECT_EQ(read(root / "src" / "a.mp3"), "A");
    EXPECT_EQ(read(root / "src" / "b.mp3"), "B");
    EXPECT_EQ(db_snapshot(), before);

    poison();
    // Nothing moved: answered without the lock.
    EXPECT_TRUE(
        batch_move_music_files(*db, {at("src/missing.mp3")}, at("dst")).moved_paths.empty());
    // This entry can move, so the lock is needed and its failure is reported under its own code,
    // not as a failed update.
    EXPECT_EQ(batch_error({at("src/a.mp3")}, at("dst")),
              R"({"code":"DB_LOCK_FAILED","message":"poisoned lock: another task failed inside"})");
    EXPECT_EQ(read(root / "src" / "a.mp3"), "A");
}

TEST_F(SongMoves, ASongMovedToAnotherFileSystemKeepsItsRow) {
    if (other_fs.empty()) GTEST_SKIP() << "no second file system";
    auto id = song("m/a.mp3", "A", 2);
    // A rename cannot cross file systems, so this song goes by copy, and its row must follow just
    // as after a rename.
    auto result = batch_move_music_files(*db, {at("m/a.mp3")}, other_fs.string());
    ASSERT_EQ(result.moved_paths.size(), 1u);
    auto moved = (other_fs / "a.mp3").string();
    EXPECT_EQ(read(moved), "A");
    EXPECT_FALSE(there(root / "m" / "a.mp3"));
    // The same id now has the new path, so the listens stay tied to the song.
    EXPECT_EQ(stored(id), moved);
    EXPECT_EQ(history(), Strings(2, moved));
}

}  // namespace
}  // namespace tavro
