/*
 * Runs the statistics export, import and import preview against a real SQLite database from the
 * StatsDb fixture. A test fills the aggregate tables with SQL, calls the code, and then reads
 * single columns or compares whole dumps taken before and after. The flag aggregates_backfilled in
 * statistics_meta matters to the order of calls: while it is unset, the first export or import
 * brings the aggregates up from play_history and sets it. Tests that start from rows of their own
 * therefore call mark_rebuilt first. Most import tests share the export built by file().
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/errors.h"
#include "statistics/play_aggregation.h"
#include "statistics/statistics_export.h"
#include "statistics/statistics_import.h"
#include "stats_db_fixture.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using std::chrono::milliseconds;
using std::chrono::system_clock;
using testing_support::ScopedTimeZone;

// Binary mode keeps the bytes as they are on disk, which the layout checks need. A file that
// cannot be opened gives an empty string.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class StatisticsTransfer : public testing_support::StatsDb {
  protected:
    void SetUp() override {
        // The base sets up first, because add_song needs its database. The library holds the
        // length as 215 seconds, which has to meet the 215000 milliseconds in the file, and the
        // track as '3/12', which arrives in song_stats as 3.
        StatsDb::SetUp();
        // The library song that the files below name in other spellings.
        add_song("/m/night.flac",
                 "title = 'Night Drive', artist = 'Sample Band', album = 'X', duration = 215, "
                 "track_number = '3/12'");
    }
    // Marks the replay of play_history as done, so an import or export starts from exactly the
    // rows that the test inserted. Without the flag the history would be counted too, as the last
    // test shows.
    void mark_rebuilt() {
        exec("INSERT INTO statistics_meta (key, value) VALUES ('aggregates_backfilled', '1')");
    }
    // Everything the statistics commands may touch.
    std::string dump_all() {
        return dump_statistics() + "meta\n" + dump("statistics_meta") + "log\n" +
               dump("imported_exports_log");
    }
    // With again set, a file whose export id is already in the log is imported once more instead
    // of being refused.
    StatisticsImportResult import(const PortableStatisticsExport& f, StatisticsImportMode mode,
                                  bool again = false) {
        return with([&](sql::Connection& c) { return import_statistics_file(c, f, mode, again); });
    }
    // Gives the text of the CommandError. An import that goes through gives "no error", so a
    // comparison with the expected text fails instead of passing unnoticed.
    std::string import_error(const PortableStatisticsExport& f, StatisticsImportMode mode) {
        try {
            import(f, mode);
        } catch (const CommandError& e) {
            return e.what();
        }
        return "no error";
    }
    StatisticsImportPreview preview(const PortableStatisticsExport& f) {
        return with([&](sql::Connection& c) { return preview_statistics_import(c, f); });
    }

    // The sections do not add up on purpose: the totals say 3 plays while the songs have 2 + 1 + 4
    // = 7. An import that recomputed one section from another would be seen in the checks.
    // exported_at and app_version stay empty and appear so in the preview.
    static PortableStatisticsExport file() {
        PortableStatisticsExport f;
        f.format = "tavro-stats";
        f.version = 1;
        f.export_id = "stats-1-1000";
        f.stats.global = {3, 30, "2024-04-01T00:00:00Z", "2024-06-01T00:00:00Z"};
        f.stats.songs = {
            // Matches the library song by its strict key, and then again.
            {{" night  DRIVE ", "sample band", "X", 215000, std::nullopt},
             {2, 20, 1, 0, "2024-04-01T00:00:00Z", "2024-05-01T00:00:00Z"}},
            {{"Night Drive", "Sample Band", "X", 215000, 9},
             {1, 10, 0, 1, std::nullopt, "2024-06-01T00:00:00Z"}},
            {{"Elsewhere", "Nobody", "", 1000, 1}, {4, 40, 0, 0, std::nullopt, std::nullopt}},
        };
        f.stats.daily = {{"2024-05-01", 2, 20, 3, 4}, {"2024-05-02", 1, 10, 1, 1}};
        // Hour 99 does not exist, but an import stores it like the others, whereas an export keeps
        // to the 24 real hours.
        f.stats.hourly = {{7, 2, 2}, {99, 1, 1}};
        // Newest first. The merge test has the June play in its table already, so there only the
        // May play is new.
        f.stats.recent_plays = {
            {"2024-06-01T00:00:00Z", "Night Drive", "Sample Band", "X", 215000, 10, false, true},
            {"2024-05-01T00:00:00Z", "Night Drive", "Sample Band", "X", 215000, 20, true, false}};
        return f;
    }
};

TEST_F(StatisticsTransfer, ExportOfAFreshDatabase) {
    const auto path = (root / "out.json").string();
    auto result = export_statistics_file(*db, {path, true}, "1.3.4");
    const auto text = read_file(path);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. It stops before the time, which differs from run to run.
    EXPECT_EQ(text.rfind(
                  "{\n  \"format\": \"tavro-stats\",\n  \"version\": 1,\n  \"exported_at\": \"", 0),
              0u);
    EXPECT_NE(text.find(R"(
    "global": {
      "total_play_count": 0,
      "total_play_time_ms": 0,
      "first_played_at": null,
      "last_played_at": null
    },
    "songs": [],
    "daily": [],
    "hourly": [
      {
        "hour": 0,)"),
              std::string::npos);
    // Together with the check of the last character this pins the end of the file: the closing
    // brace comes last, with no line break after it.
    EXPECT_NE(text.find("\n    \"recent_plays\": []\n  }\n}"), std::string::npos);
    EXPECT_EQ(text.back(), '}');
    const auto parsed = parse_statistics_file(text);
    EXPECT_EQ(parsed.app_version, "1.3.4");
    EXPECT_FALSE(parsed.library_fingerprint);
    // hourly_stats has no rows, yet the export fills in all 24 hours with zeros. ASSERT is needed
    // because the loop below indexes the list.
    ASSERT_EQ(parsed.stats.hourly.size(), 24u);
    for (std::int64_t h = 0; h < 24; ++h) {
        EXPECT_EQ(parsed.stats.hourly[static_cast<size_t>(h)], (PortableHourlyStats{h, 0, 0}));
    }
    EXPECT_EQ(result.file_path, path);
    // The answer to the caller must repeat the id and time that were written to the file, not make
    // them a second time.
    EXPECT_EQ(result.export_id, parsed.export_id);
    EXPECT_EQ(result.exported_at, parsed.exported_at);
    // mark_rebuilt was not called here, so it is the export that set the flag, even with no
    // history to replay.
    EXPECT_EQ(scalar("SELECT value FROM statistics_meta WHERE key = 'aggregates_backfilled'"), "1");
    EXPECT_EQ(to_json_text(result), R"({"filePath":")" + path + R"(","exportId":")" +
                                        parsed.export_id + R"(","exportedAt":")" +
                                        parsed.exported_at + R"("})");
}

// The id holds the reading twice, in seconds and in milliseconds, and the time is the same instant
// as text. For 1714586645120 that gives 1714586645, 1714586645120 and a fraction of .12, its
// trailing zero dropped; a full second has no fraction. Before 1970 the numbers in the id are 0,
// while the text still shows the real instant, half a second before midnight.
TEST_F(StatisticsTransfer, TheExportIdAndTimeComeFromOneClockReading) {
    struct Case {
        std::int64_t ms;
        const char* id;
        const char* at;
    } cases[] = {
        {1714586645120, "stats-1714586645-1714586645120", "2024-05-01T18:04:05.12Z"},
        {1714586645000, "stats-1714586645-1714586645000", "2024-05-01T18:04:05Z"},
        {-500, "stats-0-0", "1969-12-31T23:59:59.5Z"},
    };
    for (const auto& c : cases) {
        auto f = with([&](sql::Connection& conn) {
            // The clock reading is passed in, so the expected id and time can be written out as
            // constants.
            return build_statistics_export(conn, false, "v",
                                           system_clock::time_point(milliseconds(c.ms)));
        });
        EXPECT_EQ(f.export_id, c.id);
        EXPECT_EQ(f.exported_at, c.at);
    }
}

TEST_F(StatisticsTransfer, ExportTakesEveryAggregateInItsOrder) {
    mark_rebuilt();
    // The rows go in against the expected order, so insertion order cannot pass for sorting. The
    // songs have equal play time and differ in plays, 1 and 3. Hour 25 lies outside the day, and
    // the newer play stores is_full_play as 2.
    exec(R"(INSERT INTO global_stats VALUES (1, 5, 50, '2024-01-01T00:00:00Z', NULL);
        INSERT INTO song_stats (strict_identity_key, title, artist, album, duration_ms, track_number, play_count, play_time_ms, full_play_count, skip_count)
          VALUES ('a', 'a', '', '', 1, NULL, 1, 5, 0, 0), ('b', 'B', 'x', 'y', 2, 4, 3, 5, 1, 1);
        INSERT INTO daily_stats VALUES ('2024-05-02', 1, 2, 1, 1), ('2024-05-01', 3, 4, 2, 1), (X'37', 1, 1, 1, 1);
        INSERT INTO hourly_stats VALUES (25, 9, 9), (3, 2, 20);
        INSERT INTO recent_plays (recent_dedupe_key, played_at, title, artist, album, duration_ms, listened_ms, is_full_play, is_skip)
          VALUES ('k1', '2024-05-01T00:00:00Z', 'old', '', '', 1, 1, 0, 0), ('k2', '2024-05-02T00:00:00Z', 'new', '', '', 1, 1, 2, 1);)");
    auto build = [&](bool recent) {
        return with([&](sql::Connection& c) {
            return build_statistics_export(c, recent, "v", system_clock::now());
        });
    };
    const auto f = build(true);
    EXPECT_EQ(f.stats.global, (PortableGlobalStats{5, 50, "2024-01-01T00:00:00Z", std::nullopt}));
    ASSERT_EQ(f.stats.songs.size(), 2u);
    // B with 3 plays comes before a with 1, though a was inserted first.
    EXPECT_EQ(f.stats.songs[0].song_identity, (SongIdentity{"B", "x", "y", 2, 4}));
    EXPECT_EQ(f.stats.songs[1].song_identity, (SongIdentity{"a", "", "", 1, std::nullopt}));
    // By date; a date stored as a blob is not a text and is left out.
    EXPECT_EQ(f.stats.daily, (std::vector<PortableDailyStats>{{"2024-05-01", 3, 4, 2, 1},
                                                              {"2024-05-02", 1, 2, 1, 1}}));
    // Hours 3 and 25 were stored, but the list has exactly the hours 0 to 23. Hour 25 is dropped,
    // and the index of an entry is its hour.
    EXPECT_EQ(f.stats.hourly.size(), 24u);
    EXPECT_EQ(f.stats.hourly[3], (PortableHourlyStats{3, 2, 20}));
    ASSERT_EQ(f.stats.recent_plays.size(), 2u);
    EXPECT_EQ(f.stats.recent_plays[0].title, "new");
    // The column holds 2; a value other than 0 and 1 must still read as true.
    EXPECT_TRUE(f.stats.recent_plays[0].is_full_play);
    // The rows are still in the table. The flag alone decides whether they are exported.
    EXPECT_TRUE(build(false).stats.recent_plays.empty());
    // A song written without its track number leaves the member out.
    const auto text = encode_statistics_export(f);
    // Equal first and last positions mean that the name does not occur twice, so of the two songs
    // only B, with track 4, writes it.
    EXPECT_EQ(text.find("track_number"), text.rfind("track_number"));
}

TEST_F(StatisticsTransfer, ExportReplacesAFileWholeAndNeedsItsFolder) {
    const auto path = root / "out.json";
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the export starts.
    std::ofstream(path) << "an older export, much longer than the new one will be";
    auto run = [&](const std::string& p) { return export_statistics_file(*db, {p, false}, "v"); };
    run(path.string());
    EXPECT_NO_THROW(parse_statistics_file(read_file(path)));
    // Two folder levels are missing, so the check on "no" below would notice even a partly created
    // path.
    const auto missing = (root / "no/such/out.json").string();
    try {
        run(missing);
        ADD_FAILURE() << "exported into a missing folder";
    } catch (const CommandError& e) {
        // The message is the system's text with its error number, passed on word for word.
        EXPECT_STREQ(e.what(), "No such file or directory (os error 2)");
    }
    EXPECT_FALSE(fs::exists(root / "no"));
    // Covers both runs, the one that replaced the file and the one that failed. Only the top of
    // root is searched.
    for (const auto& e : fs::directory_iterator(root)) {
        EXPECT_NE(e.path().extension(), ".tmp") << "a temporary file was left: " << e.path();
    }
}

TEST_F(StatisticsTransfer, MergeAddsTheFileUnderTheLibrarySongs) {
    mark_rebuilt();
    // The stored song has the library song's strict key but outdated tags, and the stored recent
    // play has the key of the file's June play. The song key is the title, artist, album and
    // length, in lower case with outer spaces trimmed and inner ones collapsed, so " night  DRIVE
    // " gives night drive.
    exec(
        R"(INSERT INTO global_stats VALUES (1, 1, 5, '2024-05-01T00:00:00Z', '2024-05-01T00:00:00Z');
        INSERT INTO song_stats (strict_identity_key, title, artist, album, duration_ms, track_number, play_count, play_time_ms, full_play_count, skip_count, first_played_at, last_played_at)
          VALUES ('night drive|sample band|x|215000', 'old', '', '', 0, NULL, 1, 5, 1, 0, '2024-03-01T00:00:00Z', '2024-03-01T00:00:00Z');
        INSERT INTO daily_stats VALUES ('2024-05-01', 1, 5, 5, 1);
        INSERT INTO daily_unique_song_entries VALUES ('2024-05-01', 'k');
        INSERT INTO hourly_stats VALUES (7, 1, 1);
        INSERT INTO recent_plays (recent_dedupe_key, played_at, title, artist, album, duration_ms, listened_ms, is_full_play, is_skip)
          VALUES ('2024-06-01T00:00:00Z|night drive|sample band|215000', '2024-06-01T00:00:00Z', 'Night Drive', 'Sample Band', 'X', 215000, 10, 0, 1);)");
    // The song counts are entries of the file, not rows. Two entries match the same library song
    // and all three count as merged, though they end in two rows. Of the two recent plays one was
    // there already, so one is imported.
    const auto result = import(file(), StatisticsImportMode::Merge);
    EXPECT_EQ(
        to_json_text(result),
        R"({"mode":"merge","matchedSongCount":2,"unmatchedSongCount":1,"mergedSongCount":3,"importedRecentPlaysCount":1,"duplicateImportSkipped":false})");
    // Counts add up, 1 + 3 = 4 and 5 + 30 = 35, while the times keep the earlier first play and
    // the later last play of the two sides.
    EXPECT_EQ(scalar("SELECT total_play_count || ' ' || total_play_time_ms || ' ' || "
                     "first_played_at || ' ' || last_played_at FROM global_stats"),
              "4 35 2024-04-01T00:00:00Z 2024-06-01T00:00:00Z");
    // Both spellings of the library song end in its row, with the library's tags.
    EXPECT_EQ(column("SELECT strict_identity_key || ' ' || title || ' ' || artist || ' ' || "
                     "track_number || ' ' || play_count || ' ' || play_time_ms || ' ' || "
                     "full_play_count || skip_count || ' ' || first_played_at || ' ' || "
                     "last_played_at FROM song_stats WHERE title = 'Night Drive'"),
              (Strings{"night drive|sample band|x|215000 Night Drive Sample Band 3 4 35 21 "
                       "2024-03-01T00:00:00Z 2024-06-01T00:00:00Z"}));
    EXPECT_EQ(column("SELECT title || ' ' || track_number || ' ' || play_count || ' ' || "
                     "COALESCE(last_played_at, 'none') FROM song_stats WHERE title = 'Elsewhere'"),
              Strings{"Elsewhere 1 4 none"});
    // Plays and time are added, 1 + 2 = 3 and 5 + 20 = 25, but of the unique counts the larger is
    // kept: 5 over 3 for songs, 4 over 1 for artists. Adding them would count a song twice when
    // both sides played it that day.
    EXPECT_EQ(column("SELECT date || ' ' || play_count || ' ' || play_time_ms || ' ' || "
                     "unique_songs || ' ' || unique_artists FROM daily_stats ORDER BY date"),
              (Strings{"2024-05-01 3 25 5 4", "2024-05-02 1 10 1 1"}));
    EXPECT_EQ(column("SELECT hour || ' ' || play_count || ' ' || play_time_ms FROM hourly_stats "
                     "ORDER BY hour"),
              (Strings{"7 3 3", "99 1 1"}));
    EXPECT_EQ(column("SELECT listened_ms FROM recent_plays ORDER BY played_at"),
              (Strings{"20", "10"}));
    // The file has only the number of unique songs, not their keys, so the entries for the day
    // stay as they were.
    EXPECT_EQ(column("SELECT song_identity_key FROM daily_unique_song_entries"), Strings{"k"});
    EXPECT_EQ(column("SELECT export_id FROM imported_exports_log"), Strings{"stats-1-1000"});
    EXPECT_EQ(scalar("SELECT value FROM statistics_meta"), "1");
}

TEST_F(StatisticsTransfer, OverwriteLeavesTheFileAloneInTheAggregatesAndTheLog) {
    mark_rebuilt();
    history("/m/night.flac", 1, 1714586645, 100);
    // Puts a row that the file does not have into each table an overwrite must empty, the log of
    // earlier imports included.
    exec(R"(INSERT INTO global_stats VALUES (1, 9, 9, NULL, NULL);
        INSERT INTO song_stats (strict_identity_key, title, play_count) VALUES ('gone', 'gone', 9);
        INSERT INTO daily_stats VALUES ('2020-01-01', 9, 9, 9, 9);
        INSERT INTO hourly_stats VALUES (1, 9, 9);
        INSERT INTO daily_unique_song_entries VALUES ('2020-01-01', 'gone');
        INSERT INTO daily_unique_artist_entries VALUES ('2020-01-01', 'gone');
        INSERT INTO imported_exports_log VALUES ('stats-older', 'then');)");
    // The listening history is the user's own record and not part of the exported statistics, so
    // even an overwrite must leave it untouched.
    const auto history_before = dump("play_history");
    auto f = file();
    f.stats.recent_plays.clear();
    const auto result = import(f, StatisticsImportMode::Overwrite);
    EXPECT_EQ(to_string(result.mode), "overwrite");
    EXPECT_EQ(scalar("SELECT total_play_count || ' ' || total_play_time_ms FROM global_stats"),
              "3 30");
    // The two spellings still join in one row, 2 + 1 = 3 plays, now with nothing added from
    // before.
    EXPECT_EQ(column("SELECT title || ' ' || play_count FROM song_stats ORDER BY id"),
              (Strings{"Night Drive 3", "Elsewhere 4"}));
    EXPECT_EQ(column("SELECT date FROM daily_stats ORDER BY date"),
              (Strings{"2024-05-01", "2024-05-02"}));
    EXPECT_EQ(column("SELECT hour FROM hourly_stats ORDER BY hour"), (Strings{"7", "99"}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM daily_unique_song_entries"), "0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM daily_unique_artist_entries"), "0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM recent_plays"), "0");
    // The older id is gone along with the statistics it had brought in, and only this import
    // remains in the log.
    EXPECT_EQ(column("SELECT export_id FROM imported_exports_log"), Strings{"stats-1-1000"});
    EXPECT_EQ(dump("play_history"), history_before);
}

TEST_F(StatisticsTransfer, TheSameFileTwice) {
    mark_rebuilt();
    import(file(), StatisticsImportMode::Merge);
    const auto before = dump_all();
    // The export id in the log decides, not the mode, so an overwrite with the same file is
    // refused as well. The equal dumps show that the refusal comes without a trace.
    EXPECT_EQ(import_error(file(), StatisticsImportMode::Merge), kDuplicateImportText);
    EXPECT_EQ(import_error(file(), StatisticsImportMode::Overwrite), kDuplicateImportText);
    EXPECT_EQ(dump_all(), before);
    // The preview reports the repeat as a flag and does not throw, so a caller can ask before
    // importing again.
    EXPECT_TRUE(preview(file()).duplicate_import_detected);

    // Despite its name, duplicate_import_skipped does not mean that the import did nothing here.
    // The totals and songs are added a second time, 3 + 3 = 6 and 4 + 4 = 8. Only the recent plays
    // stay out, since their keys are taken, and the log keeps a single row for the id.
    const auto again = import(file(), StatisticsImportMode::Merge, true);
    EXPECT_TRUE(again.duplicate_import_skipped);
    EXPECT_EQ(again.imported_recent_plays_count, 0u);
    EXPECT_EQ(scalar("SELECT total_play_count FROM global_stats"), "6");
    EXPECT_EQ(column("SELECT play_count FROM song_stats ORDER BY id"), (Strings{"6", "8"}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM imported_exports_log"), "1");
}

TEST_F(StatisticsTransfer, AFailureTakesTheWholeImportBack) {
    mark_rebuilt();
    // The trigger refuses one song, the last in the file, so the import fails inside the database
    // and not in a check beforehand. The other rows are ones an overwrite would have removed,
    // which makes an incomplete rollback visible in the dump.
    exec(R"(INSERT INTO global_stats VALUES (1, 9, 9, NULL, NULL);
        INSERT INTO daily_unique_song_entries VALUES ('2020-01-01', 'kept');
        INSERT INTO imported_exports_log VALUES ('stats-older', 'then');
        CREATE TRIGGER refuse BEFORE INSERT ON song_stats WHEN NEW.title = 'Elsewhere'
          BEGIN SELECT RAISE(ABORT, 'refused by test'); END;)");
    const auto before = dump_all();
    EXPECT_EQ(import_error(file(), StatisticsImportMode::Overwrite), "refused by test");
    EXPECT_EQ(dump_all(), before);
    // Leaves room for only 7 more below the 64-bit limit of 9223372036854775807, so adding the
    // file's 30 must be refused. The overwrite at the end succeeds with the same file, because it
    // replaces the stored total instead of adding to it.
    exec("DROP TRIGGER refuse; UPDATE global_stats SET total_play_time_ms = 9223372036854775800");
    const auto near_full = dump_all();
    EXPECT_EQ(import_error(file(), StatisticsImportMode::Merge),
              "adding 30 to global_stats.total_play_time_ms would overflow its 64-bit integer");
    EXPECT_EQ(dump_all(), near_full);
    // The lock is not poisoned by either.
    EXPECT_NO_THROW(import(file(), StatisticsImportMode::Overwrite));
}

// The counts must agree with what an import of the same file would report: two matched entries and
// one unmatched.
TEST_F(StatisticsTransfer, PreviewCountsAndWritesNothing) {
    mark_rebuilt();
    auto f = file();
    const auto before = dump_all();
    const auto p = preview(f);
    EXPECT_EQ(dump_all(), before);
    EXPECT_EQ(
        to_json_text(p),
        R"({"version":1,"exportedAt":"","appVersion":"","exportId":"stats-1-1000","songStatsCount":3,"dailyStatsCount":2,"recentPlaysCount":2,"matchedSongCount":2,"unmatchedSongCount":1,"duplicateImportDetected":false})");
    // A second preview gives the same answer, so the first did not log the export id and make the
    // file look like a repeat.
    EXPECT_EQ(to_json_text(preview(f)), to_json_text(p));
    // A second library song of the same title, artist and length on another album: the album
    // still tells them apart, but an entry on a third album matches neither.
    add_song("/m/night2.flac",
             "title = 'Night Drive', artist = 'Sample Band', album = 'Y', duration = 215");
    // Makes four entries. The two on album X still match, and this one joins Elsewhere as
    // unmatched, which gives 2 and 2.
    f.stats.songs.push_back({{"Night Drive", "Sample Band", "Z", 215000, std::nullopt}, {}});
    const auto q = preview(f);
    EXPECT_EQ(q.matched_song_count, 2u);
    EXPECT_EQ(q.unmatched_song_count, 2u);
}

TEST_F(StatisticsTransfer, AnImportAfterTheFirstRebuild) {
    // Fixes the time zone for this test, so the replay of the history does not depend on the
    // machine's setting.
    ScopedTimeZone zone("UTC0");
    // mark_rebuilt is left out on purpose: this one play has to reach the totals through the
    // replay that the import starts, giving 1 + 3 = 4.
    history("/m/night.flac", 1, 1714586645, 100);
    const auto result = import(file(), StatisticsImportMode::Merge);
    EXPECT_EQ(result.matched_song_count, 2u);
    // The history was replayed first, so it counts beside the file.
    EXPECT_EQ(scalar("SELECT total_play_count FROM global_stats"), "4");
    // A play added after the import goes into the history table alone. The flag is set by now, so
    // the call below must not replay: doing so would count the first play again or lose the
    // imported numbers, and the total has to stay at 4.
    history("/m/night.flac", 1, 1714586700, 100);
    EXPECT_EQ(scalar("SELECT value FROM statistics_meta"), "1");
    with([](sql::Connection& c) { ensure_aggregates_backfilled(c); });
    EXPECT_EQ(scalar("SELECT total_play_count FROM global_stats"), "4");
}

}  // namespace
}  // namespace tavro
