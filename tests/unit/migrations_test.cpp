/*
 * Checks what opening a library does to a database that already exists: tables are rebuilt or
 * extended, folder rows are carried over, and added_at is refreshed from the files on disk. Each
 * test works in its own temporary directory. It either writes an old layout straight into
 * library.db before start(), or starts once and then changes the data. Calling start() again
 * stands for a restart of the program, and the results are read back through the state it opened.
 * The fixture's state is dropped before a test opens the file by itself.
 */
#include "database/migrations.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "database/database.h"
#include "music/utils.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Databases of earlier layouts, written by the test before the program opens them.
class Migrations : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal. The canonical form then resolves symbolic links in the path.
        char tmpl[] = "/tmp/tavro-mig-XXXXXX";
        root = fs::canonical(fs::path(mkdtemp(tmpl)));
    }
    void TearDown() override {
        // The fixture lets go of the database before its directory is deleted.
        db.reset();
        fs::remove_all(root);
    }
    void write_old(const std::string& text) {
        // The file does not exist yet, hence the create flag. The connection is local, so it is
        // gone before the test calls start().
        sql::Connection c((root / "library.db").string(),
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        c.exec(text);
    }
    void start() {
        // The old state is released first, so a second call opens the database anew without the
        // fixture still holding the earlier one.
        db.reset();
        db = init_database(root);
    }
    // Returns the first column of each row as text, so queries join several values into one. A
    // null value becomes the word NULL, which cannot be told from a text of that spelling.
    Strings column(const std::string& q) {
        return db->with([&](sql::Connection& c) {
            Strings out;
            auto st = c.prepare(q);
            while (st.step()) out.push_back(st.is_null(0) ? "NULL" : st.text(0));
            return out;
        });
    }
    Strings columns_of(const std::string& table) {
        return db->with([&](sql::Connection& c) { return table_columns(c, table); });
    }
    fs::path root;
    std::shared_ptr<DbState> db;
};

TEST_F(Migrations, OldLibraryFoldersTableIsRebuiltAndHoldsTheSidebarRows) {
    // The old table names its column folder instead of path, which is what calls for the rebuild.
    write_old(
        "CREATE TABLE library_folders (folder TEXT PRIMARY KEY, added_at INTEGER);"
        "INSERT INTO library_folders VALUES ('/old', 1);"
        "CREATE TABLE sidebar_folders (path TEXT PRIMARY KEY, added_at INTEGER);"
        "INSERT INTO sidebar_folders VALUES ('/s1', 10), ('/s2', 20);");
    start();
    EXPECT_EQ(columns_of("library_folders"), (Strings{"path", "added_at"}));
    // The row /old is not carried over. The two rows come from sidebar_folders with their own
    // times.
    EXPECT_EQ(column("SELECT path || '=' || added_at FROM library_folders ORDER BY path"),
              (Strings{"/s1=10", "/s2=20"}));
}

TEST_F(Migrations, SidebarFoldersComeBackAndKeepTheLibraryTime) {
    start();
    db->with([](sql::Connection& c) {
        // For /both the two tables disagree on the time, so the result shows which one wins: the
        // library's 100 stays and the sidebar's 5 is ignored.
        c.exec(
            "INSERT INTO library_folders VALUES ('/both', 100);"
            "INSERT INTO sidebar_folders VALUES ('/both', 5), ('/side', 7);");
    });
    start();
    EXPECT_EQ(column("SELECT path || '=' || added_at FROM library_folders ORDER BY path"),
              (Strings{"/both=100", "/side=7"}));
    // Only the library row is deleted. The sidebar row remains, so the next start copies the
    // folder in again.
    db->with(
        [](sql::Connection& c) { c.exec("DELETE FROM library_folders WHERE path = '/side'"); });
    start();
    EXPECT_EQ(column("SELECT path FROM library_folders ORDER BY path"),
              (Strings{"/both", "/side"}));
}

TEST_F(Migrations, SongsGetTheMissingColumnsAtTheEnd) {
    write_old(
        "CREATE TABLE songs (id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, title TEXT, "
        "artist TEXT, album TEXT, duration INTEGER, Bitrate INTEGER);"
        "INSERT INTO songs (path, title) VALUES ('/gone/a.mp3', 'A');");
    start();
    // Bitrate counts as missing; adding bitrate then fails (same name to SQLite) and is ignored.
    EXPECT_EQ(columns_of("songs"), (Strings{"id",
                                            "path",
                                            "title",
                                            "artist",
                                            "album",
                                            "duration",
                                            "Bitrate",
                                            "cover_thumb_path",
                                            "artist_names",
                                            "effective_artist_names",
                                            "album_artist",
                                            "album_key",
                                            "is_various_artists_album",
                                            "collapse_artist_credits",
                                            "sample_rate",
                                            "bit_depth",
                                            "format",
                                            "container",
                                            "codec",
                                            "file_size",
                                            "track_number",
                                            "disc_number",
                                            "added_at",
                                            "file_modified_at"}));
    // Joining with a null gives null in SQL, so COALESCE makes the empty columns visible. The old
    // row has no codec or size, while the flag reads 0 from its column default.
    EXPECT_EQ(column("SELECT COALESCE(codec, 'NULL') || COALESCE(file_size, 'NULL') || "
                     "is_various_artists_album FROM songs"),
              Strings{"NULLNULL0"});
}

TEST_F(Migrations, OnlyCodecAndFileSizeMissingAreAddedInThatOrder) {
    start();
    // A fresh database supplies the expected number of columns, so this test needs no list of its
    // own.
    auto full = columns_of("songs");
    db.reset();
    // Rebuild songs without the two columns, as an earlier version left it.
    {
        // The create flag is left out because start() has already made the file. The enclosing
        // block ends the connection before the next start.
        sql::Connection c((root / "library.db").string(), SQLITE_OPEN_READWRITE);
        c.exec(
            "DROP TABLE songs;"
            "CREATE TABLE songs (id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, title TEXT,"
            " artist TEXT, artist_names TEXT, effective_artist_names TEXT, album TEXT,"
            " album_artist TEXT, album_key TEXT, is_various_artists_album INTEGER DEFAULT 0,"
            " collapse_artist_credits INTEGER DEFAULT 0, duration INTEGER, cover_path TEXT,"
            " cover_thumb_path TEXT, bitrate INTEGER, sample_rate INTEGER, bit_depth INTEGER,"
            " format TEXT, container TEXT, track_number TEXT, disc_number TEXT,"
            " added_at INTEGER, file_modified_at INTEGER)");
    }
    start();
    auto cols = columns_of("songs");
    // Stops the test before size() - 2 could wrap around on a short list.
    ASSERT_GE(cols.size(), 2u);
    // Added columns go to the end of a table, so the last two names also show the order in which
    // they were added.
    EXPECT_EQ((Strings{cols[cols.size() - 2], cols.back()}), (Strings{"codec", "file_size"}));
    EXPECT_EQ(cols.size(), full.size());
}

TEST_F(Migrations, PlayHistoryGetsItsTwoColumnsAndTheIndexes) {
    write_old(
        "CREATE TABLE play_history (id INTEGER PRIMARY KEY, song_path TEXT NOT NULL, "
        "played_at INTEGER NOT NULL, event TEXT DEFAULT 'play');"
        "INSERT INTO play_history (song_path, played_at) VALUES ('/a.mp3', 1);");
    start();
    EXPECT_EQ(columns_of("play_history"),
              (Strings{"id", "song_path", "played_at", "event", "played_seconds", "song_id"}));
    // The existing row gets 0 seconds from the default, and its song_id stays null.
    EXPECT_EQ(column("SELECT played_seconds || '/' || COALESCE(song_id, 'NULL') FROM play_history"),
              Strings{"0/NULL"});
    // An INTEGER PRIMARY KEY has no index of its own in SQLite, so exactly these four names are
    // expected.
    EXPECT_EQ(column("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                     "'play_history' ORDER BY name"),
              (Strings{"idx_play_history_event_played_at", "idx_play_history_played_at",
                       "idx_play_history_song_id", "idx_play_history_song_path"}));
    // Column order matters in an index: with event first and played_at second, SQLite can search
    // one event over a span of time. The last two columns let a query read them from the index
    // alone.
    EXPECT_EQ(column("SELECT group_concat(name, ',') FROM pragma_index_info("
                     "'idx_play_history_event_played_at')"),
              Strings{"event,played_at,song_id,played_seconds"});
}

TEST_F(Migrations, AnExistingPlayHistoryWithItsColumnsGetsTheWindowIndex) {
    // The table already has both columns, so nothing needs adding. The index must still be
    // created, independently of any column change.
    write_old(
        "CREATE TABLE play_history (id INTEGER PRIMARY KEY, song_path TEXT NOT NULL, "
        "played_at INTEGER NOT NULL, event TEXT DEFAULT 'play', played_seconds INTEGER DEFAULT 0, "
        "song_id INTEGER);");
    start();
    EXPECT_EQ(column("SELECT name FROM sqlite_master WHERE name = "
                     "'idx_play_history_event_played_at'"),
              Strings{"idx_play_history_event_played_at"});
}

TEST_F(Migrations, AnOldLibraryGetsTheMoveJournal) {
    write_old(
        "CREATE TABLE songs (id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE);"
        "CREATE TABLE play_history (id INTEGER PRIMARY KEY, song_path TEXT NOT NULL, "
        "played_at INTEGER NOT NULL, event TEXT DEFAULT 'play');");
    start();
    // The old file has no such table, so start-up has to create it with these columns in this
    // order.
    EXPECT_EQ(columns_of("file_moves"), (Strings{"id", "source", "target", "temp", "respell",
                                                 "rows_path", "rows_at_target"}));
}

TEST_F(Migrations, AddedAtFollowsTheFileAndSkipsUnchangedRows) {
    auto file = (root / "song.mp3").string();
    // The temporary stream closes at the end of the statement, so the file is on disk before
    // start-up looks at it.
    std::ofstream(file) << "x";
    start();
    db->with([&](sql::Connection& c) {
        // One row points to a real file and one to a missing path, and both hold times that are
        // plainly not current.
        auto st =
            c.prepare("INSERT INTO songs (path, added_at) VALUES (?1, 5), ('/gone/x.mp3', 7)");
        st.bind(1, std::string_view(file));
        st.run();
        // The trigger is created after the insert and adds a log row for each updated song, which
        // makes even a write of the same value countable.
        c.exec(
            "CREATE TABLE update_log (n INTEGER);"
            "CREATE TRIGGER count_updates AFTER UPDATE ON songs BEGIN "
            "INSERT INTO update_log VALUES (1); END;");
    });
    start();
    auto expected = file_creation_seconds(file);
    ASSERT_TRUE(expected.has_value());
    // The missing file keeps its 7, since there is no file to take a time from.
    EXPECT_EQ(column("SELECT added_at FROM songs ORDER BY id"),
              (Strings{std::to_string(*expected), "7"}));
    EXPECT_EQ(column("SELECT COUNT(*) FROM update_log"), Strings{"1"});
    start();  // nothing changed on disk: no write
    // The count would rise to 2 if the second start wrote the same time again.
    EXPECT_EQ(column("SELECT COUNT(*) FROM update_log"), Strings{"1"});
}

TEST_F(Migrations, AFailingAddedAtUpdateFailsStartUp) {
    auto file = (root / "song.mp3").string();
    std::ofstream(file) << "x";
    start();
    db->with([&](sql::Connection& c) {
        // The stored 5 differs from the file's time, so start-up has to attempt an update, which
        // the trigger below refuses.
        auto st = c.prepare("INSERT INTO songs (path, added_at) VALUES (?1, 5)");
        st.bind(1, std::string_view(file));
        st.run();
        c.exec(
            "CREATE TRIGGER refuse BEFORE UPDATE ON songs BEGIN "
            "SELECT RAISE(ABORT, 'refused by test'); END;");
    });
    db.reset();
    try {
        // Called directly and not through start(), so that the exception can be caught here and
        // its message compared.
        init_database(root);
        FAIL() << "start-up succeeded";
    } catch (const CommandError& e) {
        // The text raised in the trigger must arrive unchanged, without a prefix or a more general
        // message.
        EXPECT_STREQ(e.what(), "refused by test");
    }
}

}  // namespace
}  // namespace tavro
