/*
 * Edits the "recent" rows of the play history through import, remove and clear, and reads the
 * table back as text after each step. The fixture creates real files, a symbolic link and a known
 * working directory, because the calls have to recognize one song under several spellings of its
 * path. Listens with the event "play" share the table and must survive every edit. Triggers force
 * failures partway to show that each call is undone as a whole.
 */
#include "statistics/recent_history_edits.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "stats_db_fixture.h"

namespace tavro {
namespace {

using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

class RecentHistoryEdits : public testing_support::StatsDb {
  protected:
    void SetUp() override {
        StatsDb::SetUp();
        a = touch("music/album/a.flac").string();
        b = touch("music/album/b.flac").string();
        a_id = add_song(a);
        b_id = add_song(b);
        // Gives every file a second path, through "linked", that leads to the same library song.
        fs::create_directory_symlink(root / "music", root / "linked");
        // The working directory belongs to the whole process. It moves to the root so that
        // relative paths resolve there, and TearDown puts it back for the tests that follow.
        saved_cwd = fs::current_path();
        fs::current_path(root);
    }
    void TearDown() override {
        fs::current_path(saved_cwd);
        StatsDb::TearDown();
    }
    // "path id time event" per row, in id order.
    Strings rows() {
        // In SQL, joining text with NULL gives NULL, so without the COALESCE a row that has no
        // song id would lose its whole text.
        return column(
            "SELECT song_path || ' ' || COALESCE(song_id, 'NULL') || ' ' || played_at || ' ' || "
            "played_seconds || ' ' || event FROM play_history ORDER BY id");
    }
    // Builds the text that rows() gives for one row. The defaults are those of an imported row:
    // event "recent" and zero seconds.
    std::string row(const std::string& path, std::int64_t id, std::int64_t at,
                    const char* event = "recent", int seconds = 0) {
        return path + " " + std::to_string(id) + " " + std::to_string(at) + " " +
               std::to_string(seconds) + " " + event;
    }
    void poison() {
        EXPECT_THROW(db->with([](sql::Connection&) -> int { throw std::runtime_error("x"); }),
                     std::runtime_error);
    }
    std::string a, b;
    std::int64_t a_id = 0, b_id = 0;
    fs::path saved_cwd;
};

TEST_F(RecentHistoryEdits, ImportKeepsOneRowPerSongAtItsLatestTime) {
    // The first three entries are one song spelled relatively, with ".." and through the link. Its
    // latest time, 300, is neither first nor last, so the maximum has to be taken. Unknown and
    // empty paths are skipped, and the repeated entry for b gives one row.
    import_recent_history(*db, {{"music/album/a.flac", 100},
                                {root.string() + "/music/../music/album/a.flac", 300},
                                {root.string() + "/linked/album/a.flac", 200},
                                {"/m/not-in-library.flac", 400},
                                {"", 500},
                                {b, 50},
                                {b, 50}});
    EXPECT_EQ(rows(), (Strings{row(a, a_id, 300), row(b, b_id, 50)}));
    // The rows already there are not looked at: a second import adds its rows again.
    import_recent_history(*db, {{a, 10}});
    EXPECT_EQ(rows().size(), 3u);
}

TEST_F(RecentHistoryEdits, RemoveAndClearLeaveTheListens) {
    history(a, a_id, 10, 120, "play");
    history(b, b_id, 11, 60, "play");
    import_recent_history(*db, {{a, 100}, {b, 200}});
    import_recent_history(*db, {{a, 150}});
    // One path, spelled through the link, removes both imported rows of a, at 100 and 150. The
    // listen of a at time 10 stays because its event is "play".
    remove_from_recent_history(*db, {"linked/album/a.flac", "/m/none.flac", ""});
    EXPECT_EQ(rows(), (Strings{row(a, a_id, 10, "play", 120), row(b, b_id, 11, "play", 60),
                               row(b, b_id, 200)}));
    clear_recent_history(*db);
    // Clearing again with no recent rows left is not an error.
    clear_recent_history(*db);
    EXPECT_EQ(rows(), (Strings{row(a, a_id, 10, "play", 120), row(b, b_id, 11, "play", 60)}));
}

TEST_F(RecentHistoryEdits, AFailureUndoesTheWholeCall) {
    import_recent_history(*db, {{a, 100}});
    // Both triggers act on b only, so the change to a can already be in place when b fails. The
    // unchanged rows then show that it was taken back.
    exec(
        "CREATE TRIGGER refuse_b BEFORE INSERT ON play_history WHEN NEW.song_path LIKE '%b.flac' "
        "BEGIN SELECT RAISE(ABORT, 'refused b'); END;"
        "CREATE TRIGGER keep_b BEFORE DELETE ON play_history WHEN OLD.song_path LIKE '%b.flac' "
        "BEGIN SELECT RAISE(ABORT, 'kept b'); END;");
    const auto before = rows();
    try {
        import_recent_history(*db, {{a, 300}, {b, 200}});
        ADD_FAILURE() << "no error";
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "refused b");
    }
    EXPECT_EQ(rows(), before);
    // Only the insert trigger goes, so that b can be added; the other one still has to refuse its
    // removal below.
    exec("DROP TRIGGER refuse_b");
    import_recent_history(*db, {{b, 200}});
    try {
        remove_from_recent_history(*db, {a, b});
        ADD_FAILURE() << "no error";
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "kept b");
    }
    // The row of a is still there although its own removal was not refused.
    EXPECT_EQ(rows(), (Strings{row(a, a_id, 100), row(b, b_id, 200)}));
    EXPECT_FALSE(db->poisoned());
}

TEST_F(RecentHistoryEdits, EmptyListsAnswerWithoutTheLock) {
    poison();
    import_recent_history(*db, {});
    remove_from_recent_history(*db, {});
    // With a single entry the lock is needed, which shows that the silent calls above succeeded
    // because their lists were empty. Clearing takes no list, so it always meets the lock.
    EXPECT_THROW(import_recent_history(*db, {{a, 1}}), PoisonedLock);
    EXPECT_THROW(remove_from_recent_history(*db, {a}), PoisonedLock);
    EXPECT_THROW(clear_recent_history(*db), PoisonedLock);
}

}  // namespace
}  // namespace tavro
