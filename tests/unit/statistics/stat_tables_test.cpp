/*
 * Writes, reads and resets the aggregate statistics tables, and formats the UTC time texts they
 * store. Writers add to existing rows, so repeated calls accumulate. The list readers are lenient:
 * they replace some unreadable values by defaults and drop other rows, while the single row of
 * totals is read strictly and fails on a wrong type. The tests put odd values in with plain SQL,
 * because SQLite accepts them in typed columns and the readers must cope. The reset empties the
 * aggregates and leaves the play history and bookkeeping tables alone.
 */
#include "statistics/stat_tables.h"

#include <gtest/gtest.h>

#include "statistics/stat_time.h"
#include "stats_db_fixture.h"

namespace tavro {
namespace {

using Strings = std::vector<std::string>;

TEST(StatTime, Rfc3339Texts) {
    // The cases cover the epoch, a leap day, a time before 1970 and both ends of the four-digit
    // years. A fraction is written only if it is not zero and loses its trailing zeros, so
    // 120000000 ns becomes ".12".
    EXPECT_EQ(format_rfc3339_utc(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(format_rfc3339_utc(1714586645), "2024-05-01T18:04:05Z");
    EXPECT_EQ(format_rfc3339_utc(-1), "1969-12-31T23:59:59Z");
    EXPECT_EQ(format_rfc3339_utc(951782400), "2000-02-29T00:00:00Z");
    EXPECT_EQ(format_rfc3339_utc(-62167219200), "0000-01-01T00:00:00Z");
    EXPECT_EQ(format_rfc3339_utc(253402300799), "9999-12-31T23:59:59Z");
    EXPECT_EQ(format_rfc3339_utc(5, 120000000), "1970-01-01T00:00:05.12Z");
    EXPECT_EQ(format_rfc3339_utc(5, 1), "1970-01-01T00:00:05.000000001Z");
    // Turns the thrown error into text, so that a call which wrongly succeeds gives "no error" and
    // fails the comparison.
    auto error = [](std::int64_t s) {
        try {
            format_rfc3339_utc(s);
        } catch (const CommandError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // There are two separate limits. Seconds outside the printed range are refused at once.
    // -62167219201 is inside it, but lies one second before year 0, and a negative year cannot be
    // written in this format.
    EXPECT_EQ(error(253402300800), "timestamp must be in the range -377705116800..=253402300799");
    EXPECT_EQ(error(-377705116801), "timestamp must be in the range -377705116800..=253402300799");
    EXPECT_EQ(error(-62167219201),
              "The year component cannot be formatted into the requested format.");
    auto now = now_rfc3339_utc();
    // The clock can't be predicted, so only the century and the UTC mark are checked.
    EXPECT_EQ(now.substr(0, 2), "20");
    EXPECT_EQ(now.back(), 'Z');
}

class StatTables : public testing_support::StatsDb {};

TEST_F(StatTables, UpsertsAddCountersAndKeepTheEarliestAndLatestTimes) {
    with([](sql::Connection& c) {
        StatTableWriter w(c);
        // The four calls add up to 2 + 1 + 1 + 1 = 5 plays and 500 + 100 + 1 + 1 = 602 ms. Missing
        // times leave the stored ones alone, the May 1 call lowers only the first time, and the
        // May 3 call raises only the last.
        w.upsert_global_stats({2, 500, "2024-05-02T00:00:00Z", "2024-05-02T00:00:00Z"});
        w.upsert_global_stats({1, 100, std::nullopt, std::nullopt});
        w.upsert_global_stats({1, 1, "2024-05-01T00:00:00Z", "2024-05-01T00:00:00Z"});
        w.upsert_global_stats({1, 1, "2024-05-03T00:00:00Z", "2024-05-03T00:00:00Z"});
        // Plays and time add up to 3 and 11, but the unique counts keep the larger value, 5 of 5
        // and 3, and 4 of 1 and 4. Adding them would count the same songs and artists twice.
        w.upsert_daily_stats({"2024-05-01", 2, 10, 5, 1});
        w.upsert_daily_stats({"2024-05-01", 1, 1, 3, 4});
        w.upsert_hourly_stats({7, 1, 2});
        w.upsert_hourly_stats({7, 3, 4});
        // Both identities fold to the key "a|b|c|10" and therefore share a row. The later call
        // replaces the title and the track number, even with NULL, while the counters add up. Each
        // call supplies just one of the two times, and the row ends up with both.
        w.upsert_song_stats({"A", "B", "C", 10, 3},
                            {1, 5, 1, 0, std::nullopt, "2024-05-01T00:00:00Z"});
        w.upsert_song_stats({" a ", "b", "c", 10, std::nullopt},
                            {2, 5, 0, 2, "2024-04-01T00:00:00Z", std::nullopt});
        // Marking twice must leave one row in statistics_meta, as the last check shows.
        w.mark_aggregates_backfilled();
        w.mark_aggregates_backfilled();
    });
    EXPECT_EQ(scalar("SELECT total_play_count || ' ' || total_play_time_ms || ' ' || "
                     "first_played_at || ' ' || last_played_at FROM global_stats"),
              "5 602 2024-05-01T00:00:00Z 2024-05-03T00:00:00Z");
    EXPECT_EQ(scalar("SELECT play_count || ' ' || play_time_ms || ' ' || unique_songs || ' ' || "
                     "unique_artists FROM daily_stats"),
              "3 11 5 4");
    EXPECT_EQ(scalar("SELECT play_count || ' ' || play_time_ms FROM hourly_stats"), "4 6");
    // COALESCE is needed because joining text with NULL in SQL gives NULL, which would hide the
    // whole line.
    EXPECT_EQ(column("SELECT strict_identity_key || ' ' || title || ' ' || "
                     "COALESCE(track_number, 'NULL') || ' ' || play_count || ' ' || "
                     "full_play_count || ' ' || skip_count || ' ' || first_played_at || ' ' || "
                     "last_played_at FROM song_stats"),
              Strings{"a|b|c|10  a  NULL 3 1 2 2024-04-01T00:00:00Z 2024-05-01T00:00:00Z"});
    EXPECT_EQ(column("SELECT key || '=' || value FROM statistics_meta"),
              Strings{"aggregates_backfilled=1"});
}

TEST_F(StatTables, ReadersSkipWhatTheyCannotRead) {
    // k4, k5 and k6 are dropped for a text track number, a blob title and a blob time. A NULL text
    // reads as "", and a fractional duration or count reads as 0. Hours outside 0 to 23 are
    // ignored, and a recent play whose time is a blob is dropped.
    exec(
        R"(INSERT INTO song_stats (strict_identity_key, title, artist, album, duration_ms, track_number, play_count, play_time_ms, first_played_at) VALUES
        ('k1', 'beta', 'x', NULL, 1, 2, 5, 10, 't'),
        ('k2', 'Alpha', 'x', 'al', 1, NULL, 5, 10, NULL),
        ('k3', NULL, NULL, NULL, 1.5, NULL, 5, 20, NULL),
        ('k4', 'text track', '', '', 1, 'x', 9, 9, NULL),
        ('k5', X'41', '', '', 1, NULL, 9, 9, NULL),
        ('k6', 'time', '', '', 1, NULL, 9, 9, X'37'),
        ('k7', 'real', '', '', 1, NULL, 7.5, 9, NULL),
        ('k8', 'ALPHA', 'y', '', 1, NULL, 5, 10, NULL);
        INSERT INTO hourly_stats VALUES (3, 4, 5), (25, 1, 1), (-1, 1, 1), (4, 'n', 2.5);
        INSERT INTO recent_plays (recent_dedupe_key, played_at, title, duration_ms, is_full_play, is_skip) VALUES
        ('a', '2024-01-01T00:00:00Z', NULL, 1.5, 2, 0), ('b', '2024-02-01T00:00:00Z', 't', 3, 0, -1),
        ('c', X'35', 'dropped', 1, 0, 0), ('d', '2024-02-01T00:00:00Z', 'later id', 1, 0, 1);)");
    with([](sql::Connection& c) {
        auto songs = read_song_stats(c);
        Strings titles;
        for (const auto& s : songs) titles.push_back(s.song_identity.title);
        // Most plays first (by the stored values), then most time, then the title without
        // regard to ASCII case; a stored 7.5 sorts first and reads as 0.
        EXPECT_EQ(titles, (Strings{"real", "", "Alpha", "ALPHA", "beta"}));
        // Sorting happens on the stored 7.5, before it is converted. That is why a song reported
        // with 0 plays stands ahead of songs with 5.
        EXPECT_EQ(songs[0].song_stats.play_count, 0);
        EXPECT_EQ(songs[1].song_identity.duration_ms, 0);
        EXPECT_EQ(songs[4].song_identity.track_number, 2);
        EXPECT_EQ(songs[4].song_stats.first_played_at, "t");

        // The result has a slot for each hour of the day, so the index equals the hour and hours
        // without a row read as zeros. Hour 4 has a row, but neither of its values is a whole
        // number, so it reads as zeros too.
        auto hours = read_hourly_stats(c);
        ASSERT_EQ(hours.size(), 24u);
        EXPECT_EQ(hours[3], (PortableHourlyStats{3, 4, 5}));
        EXPECT_EQ(hours[4], (PortableHourlyStats{4, 0, 0}));
        EXPECT_EQ(hours[23], (PortableHourlyStats{23, 0, 0}));

        // Newest first, and at equal times the later row goes first, so 'd' precedes 'b'. Flags
        // are true for positive numbers only: the stored 2 reads as true and -1 as false.
        auto recent = read_recent_plays(c);
        ASSERT_EQ(recent.size(), 3u);
        EXPECT_EQ(recent[0].title, "later id");
        EXPECT_TRUE(recent[0].is_skip);
        EXPECT_FALSE(recent[1].is_skip);
        EXPECT_EQ(recent[2],
                  (PortableRecentPlay{"2024-01-01T00:00:00Z", "", "", "", 0, 0, true, false}));

        // The mapper takes columns by position, so a query without a table can feed it. NULL and
        // text counts become 0, but a date that is not text rejects the row, since the day
        // identifies it.
        auto st = c.prepare("SELECT '2024-01-01', 1, NULL, 'x', 4 UNION ALL SELECT 5, 1, 1, 1, 1");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(map_daily_stats_row(st), (PortableDailyStats{"2024-01-01", 1, 0, 0, 4}));
        ASSERT_TRUE(st.step());
        EXPECT_EQ(map_daily_stats_row(st), std::nullopt);
    });
}

TEST_F(StatTables, TheTotalsReadStrictly) {
    // With no row in the table the totals are the default values, not an error.
    with([](sql::Connection& c) { EXPECT_EQ(read_global_stats(c), PortableGlobalStats{}); });
    // 4.5 cannot become a whole number without loss, so SQLite keeps it as Real. In the song list
    // such a value reads as 0; in the totals it stops the read.
    exec("INSERT INTO global_stats VALUES (1, 3, 4.5, NULL, 'z')");
    with([](sql::Connection& c) {
        try {
            read_global_stats(c);
            FAIL() << "no error";
        } catch (const CommandError& e) {
            EXPECT_STREQ(e.what(),
                         "Invalid column type Real at index: 1, name: total_play_time_ms");
        }
    });
    exec("UPDATE global_stats SET total_play_time_ms = 4");
    with([](sql::Connection& c) {
        EXPECT_EQ(read_global_stats(c), (PortableGlobalStats{3, 4, std::nullopt, "z"}));
    });
}

TEST_F(StatTables, ResetEmptiesTheSevenAggregatesOnly) {
    // The first song in a new database gets id 1, which the history row below refers to.
    add_song("/m/a.mp3");
    history("/m/a.mp3", 1, 5, 5);
    exec(
        "INSERT INTO global_stats (id) VALUES (1); INSERT INTO hourly_stats VALUES (1, 1, 1);"
        "INSERT INTO daily_unique_song_entries VALUES ('d', 'k');"
        "INSERT INTO statistics_meta VALUES ('aggregates_backfilled', '1');"
        "INSERT INTO imported_exports_log VALUES ('e', 't')");
    // The backfill mark survives the reset, so a caller can't take its presence as proof that the
    // aggregates hold data.
    with([](sql::Connection& c) { reset_statistics_aggregates(c); });
    for (const char* t : testing_support::kAggregateTables) {
        EXPECT_EQ(scalar(std::string("SELECT COUNT(*) FROM ") + t), "0") << t;
    }
    for (const char* t : {"play_history", "statistics_meta", "imported_exports_log"}) {
        EXPECT_EQ(scalar(std::string("SELECT COUNT(*) FROM ") + t), "1") << t;
    }
}

}  // namespace
}  // namespace tavro
