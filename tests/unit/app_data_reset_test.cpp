/*
 * Checks the two steps of resetting the app's data, clearing the library tables and removing the
 * covers folder, on a scratch database and folder from the shared fixture. The tests first put
 * rows in the tables, then run the clearing on a connection and compare row counts afterwards. One
 * test expects the library to be empty and the statistics untouched; the other makes a delete fail
 * midway and expects the library rows to be as before.
 */
#include "database/app_data_reset.h"

#include <gtest/gtest.h>

#include "library_db_fixture.h"

namespace tavro {
namespace {

using testing_support::LibraryDb;
namespace fs = std::filesystem;

class AppDataReset : public LibraryDb {
  protected:
    // Leaves one row in each of the six library tables, so a count of 0 can only come from the
    // clearing and a count of 1 shows that the row survived.
    void seed() {
        auto id = add_song("/m/a.mp3");
        credit(id, {"A"});
        exec(
            "INSERT INTO library_folders VALUES ('/m', 1); INSERT INTO sidebar_folders VALUES "
            "('/m', 1);"
            "INSERT INTO play_history (song_path, played_at) VALUES ('/m/a.mp3', 1);");
    }
    // Builds text such as "play_history=1 song_artists=1 ", so a failure shows the tables side by
    // side. The expected strings depend on the order of the list and on the trailing space.
    std::string counts(const std::vector<std::string>& tables) {
        std::string out;
        for (const auto& t : tables) out += t + "=" + scalar("SELECT COUNT(*) FROM " + t) + " ";
        return out;
    }
    const std::vector<std::string> library_tables = {
        "play_history", "song_artists", "artists", "songs", "library_folders", "sidebar_folders"};
    const std::vector<std::string> stats_tables = {"statistics_meta",
                                                   "global_stats",
                                                   "song_stats",
                                                   "daily_stats",
                                                   "hourly_stats",
                                                   "daily_unique_song_entries",
                                                   "daily_unique_artist_entries",
                                                   "recent_plays",
                                                   "imported_exports_log"};
};

TEST_F(AppDataReset, EmptiesLibraryTablesKeepsStatisticsAndRemovesCovers) {
    seed();
    // One row for each statistics table, so the later count of 1 proves that none was cleared.
    exec(
        "INSERT INTO statistics_meta VALUES ('k', 'v'); INSERT INTO global_stats (id) VALUES (1);"
        "INSERT INTO song_stats (strict_identity_key) VALUES ('s');"
        "INSERT INTO daily_stats (date) VALUES ('2026-01-01'); INSERT INTO hourly_stats (hour) "
        "VALUES (3);"
        "INSERT INTO daily_unique_song_entries VALUES ('d', 's');"
        "INSERT INTO daily_unique_artist_entries VALUES ('d', 'a');"
        "INSERT INTO recent_plays (recent_dedupe_key, played_at) VALUES ('r', 't');"
        "INSERT INTO imported_exports_log VALUES ('e', 't');");
    // The file lies two folders deep, so the removal has to be recursive.
    touch("covers/thumbs/x.jpg");
    with([](sql::Connection& c) { clear_library_tables(c); });
    remove_covers_folder(root);
    EXPECT_EQ(
        counts(library_tables),
        "play_history=0 song_artists=0 artists=0 songs=0 library_folders=0 sidebar_folders=0 ");
    for (const auto& t : stats_tables) EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + t), "1") << t;
    EXPECT_FALSE(fs::exists(root / "covers"));
    // Twice in a row, and without a covers folder, is fine.
    with([](sql::Connection& c) { clear_library_tables(c); });
    remove_covers_folder(root);
}

TEST_F(AppDataReset, FailingDeleteChangesNothing) {
    seed();
    touch("covers/x.jpg");
    // ABORT undoes only the statement that failed and leaves an open transaction open. Rows
    // already deleted from other tables therefore come back only if the clearing rolls its
    // transaction back.
    exec(
        "CREATE TRIGGER refuse BEFORE DELETE ON songs BEGIN SELECT RAISE(ABORT, 'refused by "
        "test'); END;");
    EXPECT_THROW(with([](sql::Connection& c) { clear_library_tables(c); }), sql::SqliteError);
    EXPECT_EQ(
        counts(library_tables),
        "play_history=1 song_artists=1 artists=1 songs=1 library_folders=1 sidebar_folders=1 ");
    // Autocommit is off while a transaction is open, so this asks that the failed clearing left
    // none behind.
    with([](sql::Connection& c) { EXPECT_TRUE(c.autocommit()); });
}

}  // namespace
}  // namespace tavro
