/*
 * Follows a listen from its classification through record_play into the history and the aggregate
 * tables, then checks that the same aggregates can be rebuilt from the history. The fixtures share
 * one library song and a fixed time zone: days and hours are local, while the stored timestamp
 * texts are UTC. Tests of failures dump the tables before and after, to show that a listen or a
 * rebuild is applied whole or leaves no trace.
 */
#include "statistics/play_aggregation.h"

#include <gtest/gtest.h>

#include "statistics/record_listen.h"
#include "stats_db_fixture.h"

namespace tavro {
namespace {

using Strings = std::vector<std::string>;
using testing_support::ScopedTimeZone;

TEST(ClassifyListen, Thresholds) {
    // The rows agree with a full play starting at the larger of 90% of the duration and the
    // duration less 5000 ms: 235000 for 240000, but 27000 for 30000. A skip is anything under the
    // smaller of half the duration and 30000 ms. A duration or listened time of zero or less is
    // neither, and the INT64_MAX row catches arithmetic that would overflow.
    struct Case {
        std::int64_t duration, listened;
        bool full, skip;
    } cases[] = {
        {240000, 235000, true, false}, {240000, 234999, false, false},
        {240000, 30000, false, false}, {240000, 29999, false, true},
        {30000, 27000, true, false},   {30000, 26999, false, false},
        {30000, 15000, false, false},  {30000, 14999, false, true},
        {8000, 7200, true, false},     {8000, 3999, false, true},
        {40000, 36000, true, false},   {40000, 19999, false, true},
        {5, 2, false, true},  // half of 5 rounds away from zero, to 3
        {1, 1, true, false},           {0, 5000, false, false},
        {-1, 5000, false, false},      {240000, 0, false, false},
        {240000, -5, false, false},    {INT64_MAX, INT64_MAX, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classify_listen(c.duration, c.listened), (ListenClass{c.full, c.skip}))
            << c.duration << " " << c.listened;
    }
}

// 2024-05-01T18:04:05Z.
constexpr std::int64_t kT = 1714586645;

// Starts each test with one library song and plays listens at times the test chooses, so that
// every stored timestamp can be predicted.
class RecordPlay : public testing_support::StatsDb {
  protected:
    void SetUp() override {
        StatsDb::SetUp();
        // This is the first row of a new table, so its id is 1, which the expected texts below
        // rely on. The duration column is in seconds, while payloads carry milliseconds.
        song =
            add_song("/m/p.mp3", "title = 'Blue Sky', artist = 'ABC', album = '', duration = 240");
    }
    void play(const RecordPlayPayload& p, std::int64_t at) {
        with([&](sql::Connection& c) { record_play(c, p, at); });
    }
    std::int64_t song = 0;
    // Being a member, the zone is in force before SetUp runs and for the whole test. Without it
    // the expected dates and hours would depend on the machine.
    ScopedTimeZone zone{"Asia/Kolkata"};  // +05:30
};

TEST_F(RecordPlay, OneListenFillsTheHistoryAndEveryAggregate) {
    auto file = touch("dir/p.mp3").string();
    // The library row gets the path of a real file, so the payload's spelling with ".." and "."
    // has to be resolved before it can match.
    exec("UPDATE songs SET path = '" + file + "'");
    play(listen((root / "dir/../dir/./p.mp3").string(), 235000, 240000, " Blue  Sky", "ABC", "",
                "3/12"),
         kT);
    // The history keeps whole seconds, 235 for 235000 ms, while the aggregates below keep
    // milliseconds.
    EXPECT_EQ(column("SELECT song_path || ' ' || song_id || ' ' || played_at || ' ' || "
                     "played_seconds || ' ' || event FROM play_history"),
              Strings{file + " 1 1714586645 235 play"});
    EXPECT_EQ(column("SELECT total_play_count || ' ' || total_play_time_ms || ' ' || "
                     "first_played_at || ' ' || last_played_at FROM global_stats"),
              Strings{"1 235000 2024-05-01T18:04:05Z 2024-05-01T18:04:05Z"});
    // The key is title, artist, album and duration, lower-cased, trimmed and with inner blanks
    // collapsed. The stored title is only trimmed, so " Blue  Sky" keeps its two inner blanks. Of
    // the track tag "3/12" only the 3 is stored.
    EXPECT_EQ(column("SELECT strict_identity_key || ' ' || title || ' ' || duration_ms || ' ' || "
                     "track_number || ' ' || play_count || ' ' || full_play_count || ' ' || "
                     "skip_count FROM song_stats"),
              Strings{"blue sky|abc||240000 Blue  Sky 240000 3 1 1 0"});
    // 18:04 UTC is 23:34 in Kolkata.
    EXPECT_EQ(column("SELECT date || ' ' || play_count || ' ' || play_time_ms || ' ' || "
                     "unique_songs || ' ' || unique_artists FROM daily_stats"),
              Strings{"2024-05-01 1 235000 1 1"});
    EXPECT_EQ(column("SELECT hour || ' ' || play_count FROM hourly_stats"), Strings{"23 1"});
    // This key starts with the time and leaves out the album, unlike the identity key above. The
    // final "10" is two flags: a full play, not a skip.
    EXPECT_EQ(column("SELECT recent_dedupe_key || ' ' || is_full_play || is_skip FROM "
                     "recent_plays"),
              Strings{"2024-05-01T18:04:05Z|blue sky|abc|240000 10"});
}

TEST_F(RecordPlay, AnUnknownPathRecordsNothing) {
    // An unknown path is not an error, but it must not reach the global totals either, so
    // everything is compared and not just the history.
    auto before = dump_statistics();
    play(listen("/m/missing.mp3", 235000), kT);
    EXPECT_EQ(dump_statistics(), before);
}

TEST_F(RecordPlay, ListenedTimesAndTheSecondListenOfAnIdentity) {
    // Seconds are cut, not rounded, so 1999 ms becomes 1. The negative time on the next line is
    // stored as 0.
    play(listen("/m/p.mp3", 1999, 240000, "Blue Sky", "ABC", "", "3/12"), kT);
    // This listen is recorded second but happened 100 seconds earlier. Its title and missing track
    // number replace the stored ones, because the last recorded listen wins, while first_played_at
    // moves back and last_played_at stays. It is no skip, as nothing was listened to, so the skip
    // count of 1 comes from the 1999 ms listen.
    play(listen("/m/p.mp3", -5, 240000, "blue  SKY", "ABC", ""), kT - 100);
    play(listen("/m/p.mp3", 0, 0, "Blue Sky", "ABC", ""), kT + 100);
    EXPECT_EQ(column("SELECT played_seconds FROM play_history ORDER BY id"),
              (Strings{"1", "0", "0"}));
    // Two keys: the third listen has no duration.
    EXPECT_EQ(
        column("SELECT title || ' ' || COALESCE(track_number, 'NULL') || ' ' || play_count || "
               "' ' || play_time_ms || ' ' || skip_count || ' ' || first_played_at || ' ' || "
               "last_played_at FROM song_stats ORDER BY id"),
        (Strings{"blue  SKY NULL 2 1999 1 2024-05-01T18:02:25Z 2024-05-01T18:04:05Z",
                 "Blue Sky NULL 1 0 0 2024-05-01T18:05:45Z 2024-05-01T18:05:45Z"}));
    // The totals span both identities, so the last time here is the third listen's, at kT + 100.
    EXPECT_EQ(column("SELECT total_play_count || ' ' || total_play_time_ms || ' ' || "
                     "first_played_at || ' ' || last_played_at FROM global_stats"),
              Strings{"3 1999 2024-05-01T18:02:25Z 2024-05-01T18:05:45Z"});
}

TEST_F(RecordPlay, DaysCountTheirDistinctSongsAndArtists) {
    add_song("/m/q.mp3");
    add_song("/m/r.mp3");
    const std::int64_t day = 1714501800;  // 2024-05-01T00:00 in Kolkata
    play(listen("/m/p.mp3", 1000, 1000, "One", "Ann"), day);
    // "ann " is the same artist as "Ann" once trimmed and lower-cased, so this listen adds a play
    // but no song or artist.
    play(listen("/m/p.mp3", 1000, 1000, "One", "ann "), day + 10);
    play(listen("/m/q.mp3", 1000, 1000, "Two", "Bob"), day + 20);
    // A blank artist adds a song to the day but no artist, which leaves three songs and two
    // artists, Ann and Bob.
    play(listen("/m/r.mp3", 1000, 1000, "Three", " "), day + 30);
    play(listen("/m/r.mp3", 1000, 1000, "Three", ""), day - 1);  // 23:59:59 the day before
    EXPECT_EQ(column("SELECT date || ' ' || play_count || ' ' || unique_songs || ' ' || "
                     "unique_artists FROM daily_stats ORDER BY date"),
              (Strings{"2024-04-30 1 1 0", "2024-05-01 4 3 2"}));
    EXPECT_EQ(column("SELECT hour || ' ' || play_count FROM hourly_stats ORDER BY hour"),
              (Strings{"0 4", "23 1"}));
    // Only Ann and Bob have entries; the listens with a blank artist leave no row here.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM daily_unique_artist_entries"), "2");
}

TEST_F(RecordPlay, ANewSongAddsOneToTheDaysStoredCount) {
    // The day starts with 10 songs and 3 artists but without the entries behind them. The first
    // listen makes them 11 and 4 and the second adds nothing. A count recomputed from the entries
    // would give 1 and 1.
    exec("INSERT INTO daily_stats VALUES ('2024-05-01', 4, 1000, 10, 3)");
    play(listen("/m/p.mp3", 1000), kT);
    play(listen("/m/p.mp3", 1000), kT + 1);
    EXPECT_EQ(scalar("SELECT play_count || ' ' || unique_songs || ' ' || unique_artists FROM "
                     "daily_stats"),
              "6 11 4");
}

TEST_F(RecordPlay, RecentPlaysKeepOneRowPerKeyAndTheNewest300) {
    play(listen("/m/p.mp3", 1000), kT);
    // Same second, title, artist and duration give the same recent key despite the other album, so
    // there is still one recent row. The album is part of the identity key, so song_stats gets a
    // second row, and both listens count globally.
    play(listen("/m/p.mp3", 2000, 240000, "BLUE SKY", "abc", "Other album"), kT);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM recent_plays"), "1");
    EXPECT_EQ(scalar("SELECT play_count FROM song_stats WHERE album = 'Other album'"), "1");
    EXPECT_EQ(scalar("SELECT total_play_count FROM global_stats"), "2");
    // 300 more, the last 50 in the same second as the first: ties go to the higher id.
    for (int i = 0; i < 300; ++i) {
        // With the row from above this makes 301 keys, one too many. The 250 later ones are newer,
        // so the loser is among the 51 at kT: the first row, which has the lowest id. T250 is then
        // the oldest one left.
        play(listen("/m/p.mp3", 1000, 240000, "T" + std::to_string(i)), i < 250 ? kT + 1 + i : kT);
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM recent_plays"), "300");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM recent_plays WHERE played_at = "
                     "'2024-05-01T18:04:05Z'"),
              "50");
    EXPECT_EQ(column("SELECT title FROM recent_plays WHERE played_at = '2024-05-01T18:04:05Z' "
                     "ORDER BY id LIMIT 1"),
              Strings{"T250"});
}

TEST_F(RecordPlay, AListenIsRecordedWholeOrNotAtAll) {
    play(listen("/m/p.mp3", 1000), kT);
    auto before = dump_statistics();
    // The hour's row exists from the first listen, so the write may arrive as an insert or as an
    // update, and both are refused. Other tables may have been written by then, which is what the
    // rollback has to undo.
    exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON hourly_stats BEGIN "
        "SELECT RAISE(ABORT, 'refused by test'); END;"
        "CREATE TRIGGER refuse_update BEFORE UPDATE ON hourly_stats BEGIN "
        "SELECT RAISE(ABORT, 'refused by test'); END;");
    try {
        play(listen("/m/p.mp3", 1000), kT + 5);
        FAIL() << "no error";
    } catch (const CommandError& e) {
        // The trigger's own message reaches the caller unchanged.
        EXPECT_STREQ(e.what(), "refused by test");
    }
    EXPECT_EQ(dump_statistics(), before);
    // A failed statement is an ordinary error, so the database stays usable for the next call.
    EXPECT_FALSE(db->poisoned());
}

TEST_F(RecordPlay, ASumBeyondTheIntegerRangeIsRefused) {
    // Each seed puts one column of one table near its limit. In the first case 9223372036854775000
    // + 1000 exceeds the maximum by 193. The message has to name that column and the amount added.
    struct Case {
        const char* seed;
        std::int64_t listened;
        const char* text;
    } cases[] = {
        {"INSERT INTO global_stats (id, total_play_time_ms) VALUES (1, 9223372036854775000)", 1000,
         "adding 1000 to global_stats.total_play_time_ms would overflow its 64-bit integer"},
        {"INSERT INTO song_stats (strict_identity_key, play_count) VALUES "
         "('blue sky|abc||240000', 9223372036854775807)",
         1000, "adding 1 to song_stats.play_count would overflow its 64-bit integer"},
        {"INSERT INTO hourly_stats VALUES (23, 0, 9223372036854775807)", 1,
         "adding 1 to hourly_stats.play_time_ms would overflow its 64-bit integer"},
        {"INSERT INTO daily_stats VALUES ('2024-05-01', 0, 1, 0, 0)", INT64_MAX,
         "adding 9223372036854775807 to daily_stats.play_time_ms would overflow its 64-bit "
         "integer"},
    };
    for (const auto& c : cases) {
        // Clearing the tables keeps the previous seed from overflowing first and putting its own
        // column in the message.
        for (const char* t : testing_support::kAggregateTables)
            exec(std::string("DELETE FROM ") + t);
        exec(c.seed);
        auto before = dump_statistics();
        try {
            // At kT the local hour is 23 and the local date 2024-05-01, so the listen lands on the
            // seeded rows.
            play(listen("/m/p.mp3", c.listened), kT);
            ADD_FAILURE() << "no error for " << c.seed;
        } catch (const CommandError& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        EXPECT_EQ(dump_statistics(), before) << c.seed;
    }
}

// Rows with the event "recent" have no listened time and feed no aggregate, unlike the "play" rows
// of record_play. A path outside the library adds nothing and raises no error.
TEST_F(RecordPlay, AddToHistoryWritesARecentRowForLibrarySongsOnly) {
    with([&](sql::Connection& c) {
        add_to_history(c, "/m/p.mp3", kT);
        add_to_history(c, "/m/none.mp3", kT);
        insert_history_event(c, "/m/p.mp3", 5);
    });
    EXPECT_EQ(column("SELECT song_id || ' ' || played_at || ' ' || played_seconds || ' ' || event "
                     "FROM play_history ORDER BY id"),
              (Strings{"1 1714586645 0 recent", "1 5 0 recent"}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM global_stats"), "0");
}

// Writes history rows directly, bypassing record_play, so that the aggregates can only come from
// the rebuild.
class Backfill : public RecordPlay {
  protected:
    void backfill() {
        with([](sql::Connection& c) { ensure_aggregates_backfilled(c); });
    }
};

TEST_F(Backfill, ReplaysTheListensOfLibrarySongsWithTheirCurrentTags) {
    // This song exists just long enough to give its listen an id and is deleted before the
    // rebuild. That listen and the one of /m/x.mp3, which was never in the library, must both drop
    // out.
    auto gone = add_song("/m/gone.mp3");
    // The empty title falls back to the file name, so the song's key begins with "q".
    add_song("/m/q.mp3",
             "title = '', artist = 'Q', album = 'Al', duration = 100, "
             "track_number = '2/9'");
    // The later listen is stored first, so the first and last times cannot be taken from row
    // order. Three listens count: 235 + 29 + 95 = 359 seconds, that is 359000 ms. The "recent" row
    // at kT + 20 must move neither the total nor the last time.
    history("/m/p.mp3", song, kT + 10, 235);
    history("/m/p.mp3", song, kT, 29);
    // The deleted song took id 2, so this one has id 3, or 2 + song.
    history("/m/q.mp3", 2 + song, kT, 95);
    history("/m/p.mp3", song, kT + 20, 500, "recent");
    history("/m/gone.mp3", gone, kT, 100);
    history("/m/x.mp3", std::nullopt, kT, 100);
    exec("DELETE FROM songs WHERE path = '/m/gone.mp3'");
    // Stale figures that the rebuild replaces.
    exec(
        "INSERT INTO global_stats (id, total_play_count) VALUES (1, 99);"
        "INSERT INTO hourly_stats VALUES (5, 9, 9)");
    backfill();
    EXPECT_EQ(scalar("SELECT value FROM statistics_meta WHERE key = 'aggregates_backfilled'"), "1");
    EXPECT_EQ(scalar("SELECT total_play_count || ' ' || total_play_time_ms || ' ' || "
                     "first_played_at || ' ' || last_played_at FROM global_stats"),
              "3 359000 2024-05-01T18:04:05Z 2024-05-01T18:04:15Z");
    // Of the two listens of Blue Sky, 235 seconds is a full play and 29 a skip. For the 100-second
    // song 95 seconds is exactly the full-play limit.
    EXPECT_EQ(column("SELECT strict_identity_key || ' ' || title || ' ' || "
                     "COALESCE(track_number, 'NULL') || ' ' || play_count || ' ' || "
                     "full_play_count || ' ' || skip_count FROM song_stats ORDER BY "
                     "strict_identity_key"),
              (Strings{"blue sky|abc||240000 Blue Sky NULL 2 1 1", "q|q|al|100000 q 2 1 1 0"}));
    EXPECT_EQ(column("SELECT hour || ' ' || play_count FROM hourly_stats"), Strings{"23 3"});
    EXPECT_EQ(scalar("SELECT unique_songs || ' ' || unique_artists FROM daily_stats"), "2 2");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM recent_plays"), "3");

    // Done once: later history is not replayed again.
    history("/m/p.mp3", song, kT + 30, 10);
    // Taken after the extra history row is in, so equal dumps mean that the second call found the
    // mark and replayed nothing.
    auto after = dump_statistics();
    backfill();
    EXPECT_EQ(dump_statistics(), after);
}

TEST_F(Backfill, AMarkOtherThanOneRebuilds) {
    history("/m/p.mp3", song, kT, 235);
    // Only the value 1 counts as done. The rebuild then overwrites this row instead of adding a
    // second one.
    exec("INSERT INTO statistics_meta VALUES ('aggregates_backfilled', 'yes')");
    backfill();
    EXPECT_EQ(scalar("SELECT total_play_count FROM global_stats"), "1");
    EXPECT_EQ(scalar("SELECT value FROM statistics_meta"), "1");
}

TEST_F(Backfill, AFailedRebuildLeavesNoMarkAndTheTablesAsTheyWere) {
    history("/m/p.mp3", song, kT, 235);
    // A second listen of the same song is needed because the trigger below refuses updates only;
    // the first one inserts the song_stats row and succeeds.
    history("/m/p.mp3", song, kT + 1, 235);
    exec(
        "INSERT INTO global_stats (id, total_play_count) VALUES (1, 99);"
        "INSERT INTO recent_plays (recent_dedupe_key, played_at) VALUES ('k', 'x')");
    // The second replayed listen fails: the first was already folded in.
    exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON song_stats BEGIN "
        "SELECT RAISE(ABORT, 'refused by test'); END;");
    // The mark's table is dumped separately here, since a mark left by a failed rebuild would stop
    // the next attempt.
    auto before = dump_statistics() + dump("statistics_meta");
    try {
        backfill();
        FAIL() << "no error";
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "refused by test");
    }
    EXPECT_EQ(dump_statistics() + dump("statistics_meta"), before);
    exec("DROP TRIGGER refuse");
    // The same call now succeeds because no mark was left. The total of 2 replaces the stale 99
    // instead of adding to it.
    backfill();
    EXPECT_EQ(scalar("SELECT total_play_count FROM global_stats"), "2");
}

TEST_F(Backfill, MoreThan300ListensLeaveTheNewest300RecentPlays) {
    // The listens are one second apart, so the 20 oldest fall out and the earliest recent play is
    // at kT + 20, 18:04:25. The song's own count still covers all 320.
    for (int i = 0; i < 320; ++i) history("/m/p.mp3", song, kT + i, 10);
    backfill();
    EXPECT_EQ(scalar("SELECT COUNT(*) || ' ' || MIN(played_at) FROM recent_plays"),
              "300 2024-05-01T18:04:25Z");
    EXPECT_EQ(scalar("SELECT play_count FROM song_stats"), "320");
}

}  // namespace
}  // namespace tavro
