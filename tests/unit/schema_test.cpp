/*
 * Pins down the database layout that a new library starts with: its tables, named indexes, column
 * order and constraints. The tests query SQLite's own catalogue, sqlite_master, or try statements
 * that must succeed or fail. They also start the database a second time on the same folder to show
 * that setting up the schema can be repeated without altering it. Any change to the layout has to
 * be mirrored in the lists here.
 */
#include "database/schema.h"

#include <gtest/gtest.h>

#include "database/migrations.h"
#include "library_db_fixture.h"

namespace tavro {
namespace {

using testing_support::LibraryDb;
using Strings = std::vector<std::string>;

class Schema : public LibraryDb {};

TEST_F(Schema, NewDatabaseHoldsExactlyTheTablesAndNamedIndexes) {
    // The comparison is exact, so an extra table fails as surely as a lost one. SQLite adds a
    // sqlite_sequence table as soon as one table uses AUTOINCREMENT, so its absence here also
    // means that none does.
    EXPECT_EQ(
        column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
        (Strings{"artists", "daily_stats", "daily_unique_artist_entries",
                 "daily_unique_song_entries", "file_moves", "global_stats", "hourly_stats",
                 "imported_exports_log", "library_folders", "play_history", "recent_plays",
                 "sidebar_folders", "song_artists", "song_stats", "songs", "statistics_meta"}));
    // SQLite creates the sqlite_autoindex_ entries itself for UNIQUE and PRIMARY KEY constraints.
    // They are filtered out so that only indexes created by name are compared. Each entry joins
    // index and table, which also catches an index placed on the wrong table.
    EXPECT_EQ(
        column("SELECT name || ' ' || tbl_name FROM sqlite_master WHERE type = 'index' "
               "AND name NOT LIKE 'sqlite_autoindex_%' ORDER BY name"),
        (Strings{"idx_play_history_event_played_at play_history",
                 "idx_play_history_played_at play_history", "idx_play_history_song_id play_history",
                 "idx_play_history_song_path play_history",
                 "idx_recent_plays_played_at recent_plays",
                 "idx_song_artists_artist_id song_artists", "idx_song_stats_play_count song_stats",
                 "idx_song_stats_play_time_ms song_stats", "idx_songs_added_at songs",
                 "idx_songs_album_artist songs", "idx_songs_album_key songs"}));
    EXPECT_EQ(column("SELECT COUNT(*) FROM sqlite_master WHERE type IN ('view', 'trigger')"),
              Strings{"0"});
}

TEST_F(Schema, ColumnsStandInTheirOrder) {
    with([](sql::Connection& c) {
        // The lists are compared position by position, so a column added in the middle fails even
        // when all names are present.
        EXPECT_EQ(table_columns(c, "play_history"),
                  (Strings{"id", "song_path", "played_at", "event", "played_seconds", "song_id"}));
        EXPECT_EQ(table_columns(c, "songs"), (Strings{"id",
                                                      "path",
                                                      "title",
                                                      "artist",
                                                      "artist_names",
                                                      "effective_artist_names",
                                                      "album",
                                                      "album_artist",
                                                      "album_key",
                                                      "is_various_artists_album",
                                                      "collapse_artist_credits",
                                                      "duration",
                                                      "cover_path",
                                                      "cover_thumb_path",
                                                      "bitrate",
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
        EXPECT_EQ(table_columns(c, "song_artists"),
                  (Strings{"song_id", "artist_id", "sort_order"}));
        EXPECT_EQ(
            table_columns(c, "file_moves"),
            (Strings{"id", "source", "target", "temp", "respell", "rows_path", "rows_at_target"}));
        // An unknown table gives an empty list rather than an error, so callers can use the result
        // to test whether a table exists.
        EXPECT_EQ(table_columns(c, "no_such_table"), Strings{});
    });
}

TEST_F(Schema, SecondStartLeavesTheSchemaUnchanged) {
    // Automatic indexes have a NULL sql column, and joining NULL with || makes the whole string
    // NULL. COALESCE keeps their type and name in the comparison.
    const std::string q =
        "SELECT type || ':' || name || ':' || COALESCE(sql, '') FROM sqlite_master ORDER BY name";
    auto before = column(q);
    // Lets go of the first database before opening the same folder again, so that init_database
    // meets existing files as it would on a later program start.
    db.reset();
    db = init_database(root);
    EXPECT_EQ(column(q), before);
    // Runs the creation step directly on a complete schema, which must neither throw on existing
    // tables nor alter their definitions.
    with([](sql::Connection& c) { create_schema(c); });
    EXPECT_EQ(column(q), before);
}

TEST_F(Schema, ConstraintsHold) {
    // Id 2 is refused even while the table is empty, and id 1 is accepted, so this is no clash of
    // keys but a limit on the id itself.
    EXPECT_THROW(exec("INSERT INTO global_stats (id) VALUES (2)"), sql::SqliteError);
    exec("INSERT INTO global_stats (id) VALUES (1)");
    exec("INSERT INTO artists (name) VALUES ('ABBA')");
    EXPECT_THROW(exec("INSERT INTO artists (name) VALUES ('abba')"), sql::SqliteError);
    exec("INSERT INTO artists (name) VALUES ('été')");
    exec("INSERT INTO artists (name) VALUES ('ÉTÉ')");  // only A-Z fold
    auto id = add_song("/m/a.mp3");
    // The path is unique across songs, so a second row for the same file is refused.
    EXPECT_THROW(add_song("/m/a.mp3"), sql::SqliteError);
    credit(id, {"ABBA"});
    // Deleting the song also removes its row in song_artists, but the artists stay: ABBA, été and
    // ÉTÉ make 3. Removing artists without songs is therefore not the schema's work.
    exec("DELETE FROM songs");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM song_artists"), "0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM artists"), "3");
    EXPECT_EQ(scalar("PRAGMA journal_mode"), "wal");
    // SQLite sets foreign key enforcement per connection, and without it the delete above would
    // leave the link row behind.
    EXPECT_EQ(scalar("PRAGMA foreign_keys"), "1");
}

}  // namespace
}  // namespace tavro
