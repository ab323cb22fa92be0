/*
 * Checks how update_song_paths moves stored paths in the songs and play_history tables when files
 * or folders move on disk. A test inserts rows, passes old and new path pairs through update(),
 * then reads both tables back as text lines and compares them whole. That text form shows ids,
 * paths and play counts together, so a lost row, a new id or a split history appears as a
 * differing line. The failure test also compares against snapshots taken before the call.
 */
#include "music/files/song_paths.h"

#include <gtest/gtest.h>

#include "../library_db_fixture.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

using testing_support::LibraryDb;
using Strings = std::vector<std::string>;

class SongPaths : public LibraryDb {
  protected:
    // The path is spliced into the SQL between single quotes, so a path containing a quote would
    // break the statement. Every row gets song_id 7, which is independent of the ids in songs.
    void play(const std::string& path, int times) {
        for (int i = 0; i < times; ++i) {
            exec("INSERT INTO play_history (song_path, played_at, song_id) VALUES ('" + path +
                 "', " + std::to_string(100 + i) + ", 7)");
        }
    }
    Strings songs() { return column("SELECT id || ' ' || path FROM songs ORDER BY id"); }
    // Rows are grouped by path, so three plays of /n/a.mp3 read as "/n/a.mp3 x3".
    Strings history() {
        return column(
            "SELECT song_path || ' x' || COUNT(*) FROM play_history "
            "GROUP BY song_path ORDER BY song_path");
    }
    void update(const std::vector<MovedPath>& moves) {
        with([&](sql::Connection& c) { update_song_paths(c, moves); });
    }
};

TEST_F(SongPaths, FilesAndFoldersCarryTheirRowsAndKeepTheirIds) {
    add_song("/m/a.mp3");
    add_song("/m/Album/1.flac");
    add_song("/m/Album/cd2/2.flac");
    add_song("/m/Album2/3.flac");  // shares the folder's prefix but lies beside it
    add_song("/m/Album.mp3");
    add_song("/音乐/专辑/4.mp3");
    play("/m/a.mp3", 3);
    play("/m/Album/cd2/2.flac", 2);
    play("/m/Album2/3.flac", 1);
    play("/音乐/专辑/4.mp3", 1);
    // The last pair matches no row and must pass without an error.
    update({{"/m/a.mp3", "/n/a.mp3"},
            {"/m/Album", "/n/Disc"},
            {"/音乐/专辑", "/n/唱片"},
            {"/m/not-stored.mp3", "/n/not-stored.mp3"}});
    EXPECT_EQ(songs(), (Strings{"1 /n/a.mp3", "2 /n/Disc/1.flac", "3 /n/Disc/cd2/2.flac",
                                "4 /m/Album2/3.flac", "5 /m/Album.mp3", "6 /n/唱片/4.mp3"}));
    EXPECT_EQ(history(), (Strings{"/m/Album2/3.flac x1", "/n/Disc/cd2/2.flac x2", "/n/a.mp3 x3",
                                  "/n/唱片/4.mp3 x1"}));
    // The plays add up to 3 + 2 + 1 + 1 = 7, so a move neither drops history rows nor changes
    // their song_id.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM play_history WHERE song_id = 7"), "7");
}

// Taken as a folder prefix, "/" would catch both songs. Since neither row equals "/" or "",
// nothing may change.
TEST_F(SongPaths, ARootOrAnEmptyOldPathMovesOnlyAnEqualRow) {
    add_song("/a.mp3");
    add_song("/x/b.mp3");
    update({{"/", "/elsewhere"}, {"", "/y"}});
    EXPECT_EQ(songs(), (Strings{"1 /a.mp3", "2 /x/b.mp3"}));
}

TEST_F(SongPaths, TheFirstFailureRollsBackEveryPair) {
    struct Case {
        const char* what;
        const char* setup;
        const char* error;
    };
    const Case cases[] = {
        {"a stale row holds the new path", "INSERT INTO songs (path) VALUES ('/n/b.mp3')",
         "failed to update song path '/m/b.mp3': UNIQUE constraint failed: songs.path"},
        {"the history refuses the update",
         "CREATE TRIGGER refuse BEFORE UPDATE ON play_history WHEN OLD.song_path = '/m/b.mp3' "
         "BEGIN SELECT RAISE(ABORT, 'history is read-only'); END",
         "failed to update play history '/m/b.mp3': history is read-only"},
    };
    for (const auto& c : cases) {
        exec("DELETE FROM songs; DELETE FROM play_history; DROP TRIGGER IF EXISTS refuse");
        add_song("/m/a.mp3");
        add_song("/m/b.mp3");
        play("/m/a.mp3", 1);
        play("/m/b.mp3", 1);
        exec(c.setup);
        // The snapshots come after the setup, so the stale row of the first case is part of the
        // expected state.
        auto songs_before = songs();
        auto history_before = history();
        try {
            // The first pair can be applied and the second fails, so the rollback has to undo work
            // already done.
            update({{"/m/a.mp3", "/n/a.mp3"}, {"/m/b.mp3", "/n/b.mp3"}});
            ADD_FAILURE() << c.what << ": no error";
        } catch (const CommandError& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.what;
        }
        EXPECT_EQ(songs(), songs_before) << c.what;
        EXPECT_EQ(history(), history_before) << c.what;
        // Autocommit being on again shows that no transaction was left open on the connection.
        EXPECT_TRUE(with([](sql::Connection& conn) { return conn.autocommit(); })) << c.what;
    }
}

}  // namespace
}  // namespace tavro
