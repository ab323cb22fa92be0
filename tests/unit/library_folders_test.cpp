/*
 * Checks the list of library folders with their song counts, and what removing a folder deletes
 * and leaves. The tests write folders and songs straight into the tables, call the functions on
 * the fixture's connection and read the tables back with SQL. Removal is checked for songs that
 * another folder still covers, for credits and artists left without songs, and for a failure
 * halfway. The last test covers the sidebar folders, which are kept in a table of their own.
 */
#include "music/library_folders.h"

#include <gtest/gtest.h>

#include "library_db_fixture.h"
#include "music/sidebar_folders.h"

namespace tavro {
namespace {

using testing_support::LibraryDb;
using Strings = std::vector<std::string>;

class LibraryFolders : public LibraryDb {
  protected:
    std::string listed() {
        return to_json_text(with([](sql::Connection& c) { return list_library_folders(c); }));
    }
    // Returns the paths of the songs that were deleted with the folder, not the folders.
    Strings remove(const std::string& folder) {
        return with([&](sql::Connection& c) { return remove_library_folder_rows(c, folder); });
    }
    // Writes the row directly so that a test can choose the time, which add_library_folder_row
    // takes no argument for. The path is pasted into the SQL text, so it must not contain an
    // apostrophe.
    void folder(const std::string& path, int added_at) {
        exec("INSERT INTO library_folders VALUES ('" + path + "', " + std::to_string(added_at) +
             ")");
    }
    Strings songs() { return column("SELECT path FROM songs ORDER BY path"); }
};

TEST_F(LibraryFolders, AddIsIdempotentAndMovesToTheTop) {
    EXPECT_EQ(listed(), "[]");
    with([](sql::Connection& c) { add_library_folder_row(c, "/a"); });
    folder("/b", 1);
    // SQLite can store a value of another type than the column declares, so the type of the stored
    // time is checked and not just its presence.
    auto stored = column("SELECT typeof(added_at) FROM library_folders WHERE path = '/a'");
    EXPECT_EQ(stored, Strings{"integer"});
    // Puts /a below /b, 0 against 1. It can lead the list afterwards only if the second add gives
    // the existing row a new time, and the count of 2 shows that no second row was made.
    exec("UPDATE library_folders SET added_at = 0 WHERE path = '/a'");
    with([](sql::Connection& c) { add_library_folder_row(c, "/a"); });
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM library_folders"), "2");
    EXPECT_EQ(listed(), R"([{"path":"/a","song_count":0},{"path":"/b","song_count":0}])");
}

// /x/music counts 4 songs: the one directly in it, the two in its subfolders and the one whose
// path equals the folder. The song under /x/Music differs in case and is left out there, but "/"
// counts all 5.
TEST_F(LibraryFolders, CountsNestedRootAndCaseSensitive) {
    folder("/x/music", 3);
    folder("/x/music/rock", 2);
    folder("/", 1);
    exec("INSERT INTO library_folders (path) VALUES ('/y')");  // no time: listed last
    add_song("/x/music/a.mp3");
    add_song("/x/music/rock/b.mp3");
    // Shares the text /x/music/rock with the folder but does not lie beneath it, so that folder's
    // count must stay at 1.
    add_song("/x/music/rockabilly/c.mp3");
    add_song("/x/Music/d.mp3");
    add_song("/x/music");
    EXPECT_EQ(listed(),
              R"([{"path":"/x/music","song_count":4},{"path":"/x/music/rock","song_count":1},)"
              R"({"path":"/","song_count":5},{"path":"/y","song_count":0}])");
}

TEST_F(LibraryFolders, RemoveKeepsWhatAnotherFolderCovers) {
    struct {
        Strings folders;
        std::string removed;
        Strings left;
    } cases[] = {
        {{"/x/music", "/x/music/rock"},
         "/x/music",
         {"/x/Music/d.mp3", "/x/music/rock/b.mp3", "/y/e.mp3"}},
        {{"/x/music", "/x/music/rock"},
         "/x/music/rock",
         {"/x/Music/d.mp3", "/x/music/a.mp3", "/x/music/rock/b.mp3", "/x/music/rockabilly/c.mp3",
          "/y/e.mp3"}},
        {{"/"},
         "/x/music",
         {"/x/Music/d.mp3", "/x/music/a.mp3", "/x/music/rock/b.mp3", "/x/music/rockabilly/c.mp3",
          "/y/e.mp3"}},
        {{}, "/x/music", {"/x/Music/d.mp3", "/y/e.mp3"}},  // not a library folder: still sweeps
        {{"/x/music/"}, "/x/music/", {"/x/Music/d.mp3", "/y/e.mp3"}},
    };
    for (const auto& c : cases) {
        // The cases share one database, so the rows of the previous case must go before the next
        // is seeded.
        exec("DELETE FROM songs; DELETE FROM artists; DELETE FROM library_folders;");
        int t = 1;
        for (const auto& f : c.folders) folder(f, t++);
        for (const char* p : {"/x/music/a.mp3", "/x/music/rock/b.mp3", "/x/music/rockabilly/c.mp3",
                              "/x/Music/d.mp3", "/y/e.mp3"}) {
            add_song(p);
        }
        remove(c.removed);
        EXPECT_EQ(songs(), c.left) << c.removed;
        // Holds as well for the cases where the removed path had no row to begin with.
        EXPECT_EQ(column("SELECT COUNT(*) FROM library_folders WHERE path = '" + c.removed + "'"),
                  Strings{"0"});
    }
}

// Gone loses its last credit and is deleted, while Shared is still credited on the song outside
// the folder. The sweep takes every artist without credits, including one that had nothing to do
// with this folder. The sidebar row and the play history for the same paths must survive.
TEST_F(LibraryFolders, RemoveSweepsCreditsAndOrphanArtists) {
    folder("/m", 1);
    auto a = add_song("/m/a.mp3");
    auto b = add_song("/other/b.mp3");
    credit(a, {"Gone", "Shared"});
    credit(b, {"Shared"});
    exec("INSERT INTO artists (name) VALUES ('Never credited')");
    exec(
        "INSERT INTO sidebar_folders VALUES ('/m', 1);"
        "INSERT INTO play_history (song_path, played_at, song_id) VALUES ('/m/a.mp3', 1, 1)");
    EXPECT_EQ(remove("/m"), Strings{"/m/a.mp3"});
    EXPECT_EQ(column("SELECT name FROM artists ORDER BY name"), Strings{"Shared"});
    EXPECT_EQ(column("SELECT song_id FROM song_artists"), Strings{std::to_string(b)});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sidebar_folders"), "1");
    EXPECT_EQ(scalar("SELECT song_path FROM play_history"), "/m/a.mp3");
}

TEST_F(LibraryFolders, FailingDeleteRollsBackEverything) {
    folder("/m", 1);
    auto a = add_song("/m/a.mp3");
    add_song("/m/b.mp3");
    credit(a, {"Artist"});
    // RAISE(ABORT) undoes the failing statement alone and leaves an open transaction and its
    // earlier changes in place. Restoring the rest is therefore up to the removal itself, and the
    // checks below cover each table that it touches.
    exec(
        "CREATE TRIGGER refuse BEFORE DELETE ON songs WHEN OLD.path = '/m/b.mp3' BEGIN "
        "SELECT RAISE(ABORT, 'refused by test'); END;");
    try {
        remove("/m");
        FAIL() << "removal succeeded";
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "delete failed for '/m/b.mp3': refused by test");
    }
    EXPECT_EQ(songs(), (Strings{"/m/a.mp3", "/m/b.mp3"}));
    EXPECT_EQ(column("SELECT path FROM library_folders"), Strings{"/m"});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM song_artists"), "1");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM artists"), "1");
    // Autocommit is off while a transaction is open, so this shows that the failed removal left
    // none behind. The next BEGIN on the connection would fail otherwise.
    with([](sql::Connection& c) { EXPECT_TRUE(c.autocommit()); });
    // The connection is usable again afterwards.
    exec("DROP TRIGGER refuse");
    EXPECT_EQ(remove("/m"), (Strings{"/m/a.mp3", "/m/b.mp3"}));
}

TEST_F(LibraryFolders, SidebarFoldersAreASeparateList) {
    with([](sql::Connection& c) {
        add_sidebar_folder_row(c, "/s/one");
        add_sidebar_folder_row(c, "/");
    });
    // Both rows were added at nearly the same moment, so one gets an old time to make the order
    // certain: newest first, with /s/one ahead of "/". The name shown is the last part of the
    // path, and the root keeps "/" as its name.
    exec("UPDATE sidebar_folders SET added_at = 1 WHERE path = '/'");
    EXPECT_EQ(to_json_text(with([](sql::Connection& c) { return list_sidebar_folders(c); })),
              R"([{"path":"/s/one","name":"one"},{"path":"/","name":"/"}])");
    with([](sql::Connection& c) {
        remove_sidebar_folder_row(c, "/S/one");  // exact comparison: nothing removed
        remove_sidebar_folder_row(c, "/missing");
    });
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sidebar_folders"), "2");
    with([](sql::Connection& c) { remove_sidebar_folder_row(c, "/s/one"); });
    EXPECT_EQ(column("SELECT path FROM sidebar_folders"), Strings{"/"});
    // Adding sidebar folders must not have made library folders of them.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM library_folders"), "0");
}

}  // namespace
}  // namespace tavro
