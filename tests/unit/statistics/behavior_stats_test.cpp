/*
 * Checks the listening figures of get_behavior_stats, for the ranged choices and for All, and two
 * helpers for names and ordering. Ranged figures are counted from play_history rows joined to
 * songs; All reads the aggregate tables, which are built first unless statistics_meta marks them
 * as done. The tests therefore insert history for the ranges, and for All write aggregate rows
 * together with that marker. The current time is passed in, and the time zone is set where local
 * hours or days are compared, so results do not depend on the machine.
 */
#include "statistics/behavior_stats.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "statistics/record_listen.h"
#include "stats_db_fixture.h"

namespace tavro {
namespace {

using Strings = std::vector<std::string>;
using testing_support::ScopedTimeZone;

constexpr std::int64_t kNow = 1714586645;  // 2024-05-01T18:04:05Z
constexpr std::int64_t kDay = 86400;

TEST(BehaviorNames, UnknownNames) {
    // Surrounding blanks are ignored, including a tab and the ideographic space (E3 80 80), and so
    // is letter case.
    for (const char* name : {"", "  ", "未知", "Unknown", " UNKNOWN ARTIST\t", "unknown album",
                             "未知专辑", "未知歌手", "\xE3\x80\x80unknown"}) {
        EXPECT_TRUE(is_unknown_name(name)) << name;
    }
    // Only the whole name counts, and inner blanks are not collapsed: "unknown  artist" with two
    // spaces is an ordinary name.
    for (const char* name : {"unknown  artist", "Unknowns", "未知的", "ABC"}) {
        EXPECT_FALSE(is_unknown_name(name)) << name;
    }
}

TEST(BehaviorNames, CountThenName) {
    // The higher count comes first, whatever the names; the names decide only between equal
    // counts.
    EXPECT_TRUE(count_then_name_less({"z", 5}, {"a", 3}));
    EXPECT_TRUE(count_then_name_less({"Abc", 3}, {"b", 3}));
    EXPECT_TRUE(count_then_name_less({"ab", 3}, {"ABC", 3}));
    // Neither name is less than the other, so they tie: case is ignored beyond ASCII too.
    EXPECT_FALSE(count_then_name_less({"ÉTÉ", 3}, {"été", 3}));
    EXPECT_FALSE(count_then_name_less({"été", 3}, {"ÉTÉ", 3}));
    // The first byte of "é" is C3, above the 7A of "z", so "zed" comes first.
    EXPECT_TRUE(count_then_name_less({"zed", 3}, {"été", 3}));  // byte order
}

class Behavior : public testing_support::StatsDb {
  protected:
    BehaviorStats stats(TimeRange range, std::int64_t now = kNow) {
        return with([&](sql::Connection& c) { return get_behavior_stats(c, range, now); });
    }
    std::string json(TimeRange range, std::int64_t now = kNow) {
        return to_json_text(stats(range, now));
    }
};

TEST_F(Behavior, AnEmptyDatabase) {
    const std::string empty =
        R"({"total_plays":0,"total_duration":0,"top_songs":[],"top_songs_by_duration":[],)"
        R"("top_artists":[],"top_albums":[],"hour_distribution":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,)"
        R"(0,0,0,0,0,0,0,0,0,0],"recent_activity":[0,0,0,0,0,0,0]})";
    for (auto r : {TimeRange::All, TimeRange::Days7, TimeRange::Days30, TimeRange::ThisYear}) {
        EXPECT_EQ(json(r), empty);
    }
}

TEST_F(Behavior, TheWorkedListenForEveryRange) {
    ScopedTimeZone zone("Asia/Kolkata");
    add_song("/m/p.mp3", "title = 'Blue Sky', artist = 'ABC', album = '', duration = 240");
    // The listen's title differs from the library's in its blanks, yet All must still find the
    // song. It lasted 235000 ms, which becomes 235 seconds, and it happened at 18:03:05 UTC.
    with([](sql::Connection& c) {
        record_play(c, listen("/m/p.mp3", 235000, 240000, " Blue  Sky", "ABC", ""), kNow - 60);
    });
    std::array<std::int64_t, 24> hours{};
    hours[23] = 1;  // 18:03 UTC is 23:33 in Kolkata
    auto all = stats(TimeRange::All);
    EXPECT_EQ(all.total_plays, 1);
    EXPECT_EQ(all.total_duration, 235);
    EXPECT_EQ(all.top_songs, (std::vector<TopSongEntry>{{"/m/p.mp3", 1, 1}}));
    EXPECT_EQ(all.top_songs_by_duration, (std::vector<TopSongEntry>{{"/m/p.mp3", 1, 235}}));
    EXPECT_EQ(all.top_artists, (std::vector<TopArtistEntry>{{"ABC", 1}}));
    EXPECT_TRUE(all.top_albums.empty());
    EXPECT_EQ(all.hour_distribution, hours);
    // The last slot is the most recent day; the ranged results below must fill the same one.
    EXPECT_EQ(all.recent_activity, (std::array<std::int64_t, 7>{0, 0, 0, 0, 0, 0, 235}));
    for (auto r : {TimeRange::Days7, TimeRange::Days30, TimeRange::ThisYear}) {
        auto ranged = stats(r);
        // A ranged duration list carries 0 as its play count, where All has the real count. That
        // is the only difference allowed, so the list is swapped before the whole structures are
        // compared.
        EXPECT_EQ(ranged.top_songs_by_duration, (std::vector<TopSongEntry>{{"/m/p.mp3", 0, 235}}));
        ranged.top_songs_by_duration = all.top_songs_by_duration;
        EXPECT_EQ(ranged, all);
    }
    // The ranged ways neither run nor need the rebuild; All ran it.
    EXPECT_EQ(scalar("SELECT value FROM statistics_meta"), "1");
}

TEST_F(Behavior, EachRangeCountsFromItsStartSecond) {
    add_song("/m/a.mp3", "artist = 'A'");
    // Each limit gets one play exactly on it and one a second older. Days7 takes the first, Days30
    // the first three and ThisYear the first five; with the play at kNow that makes 2, 4 and 6.
    // ThisYear is thus the last 365 days and not the calendar year.
    for (std::int64_t back : {604800, 604801, 2592000, 2592001, 31536000, 31536001}) {
        history("/m/a.mp3", 1, kNow - back, 1);
    }
    history("/m/a.mp3", 1, kNow, 2);  // a clock set back: counted, but in no day window
    EXPECT_EQ(stats(TimeRange::Days7).total_plays, 2);
    EXPECT_EQ(stats(TimeRange::Days30).total_plays, 4);
    EXPECT_EQ(stats(TimeRange::ThisYear).total_plays, 6);
    for (auto r : {TimeRange::Days7, TimeRange::Days30, TimeRange::ThisYear}) {
        auto s = stats(r);
        // Slot 0 holds the play exactly seven days back, with its one second. The play at kNow has
        // offset 604800 / 86400 = 7, past the last slot. The seven-day window is the same for the
        // longer ranges.
        EXPECT_EQ(s.recent_activity, (std::array<std::int64_t, 7>{1, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(s.top_artists, (std::vector<TopArtistEntry>{{"A", s.total_plays}}));
    }
}

// The ranged figures as the dashboard's own statements compute them, one statement each, with
// the bounds written into the statement text.
BehaviorStats reference_ranged_stats(sql::Connection& c, std::int64_t start, std::int64_t now) {
    // The join drops plays whose song no longer exists, and there is no upper bound, so a play at
    // or after now still counts towards the totals.
    const std::string from = fmt::format(
        " FROM play_history ph INNER JOIN songs s ON ph.song_id = s.id WHERE ph.event = 'play' "
        "AND ph.song_id IS NOT NULL AND ph.played_at >= {}",
        start);
    // An aggregate without GROUP BY gives exactly one row, so the step needs no check; COALESCE
    // turns the NULL sum of no rows into 0.
    auto one = [&](const std::string& select) {
        auto st = c.prepare(select + from);
        st.step();
        return st.int64(0);
    };
    // The shared text ends inside its WHERE clause, so a tail may begin with AND to narrow it or
    // go straight to GROUP BY.
    auto rows = [&](const std::string& select, const std::string& tail, auto each) {
        auto st = c.prepare(select + from + " " + tail);
        while (st.step()) each(st);
    };
    BehaviorStats r;
    r.total_plays = one("SELECT COUNT(*)");
    r.total_duration = one("SELECT COALESCE(SUM(ph.played_seconds), 0)");
    rows("SELECT s.path, COUNT(*) as cnt", "GROUP BY ph.song_id ORDER BY cnt DESC LIMIT 5",
         [&](sql::Statement& st) {
             r.top_songs.push_back({st.text(0), st.int64(1), st.int64(1)});
         });
    rows("SELECT s.path, COALESCE(SUM(ph.played_seconds), 0) as duration",
         "GROUP BY ph.song_id ORDER BY duration DESC LIMIT 5", [&](sql::Statement& st) {
             r.top_songs_by_duration.push_back({st.text(0), 0, st.int64(1)});
         });
    // Hours are taken in the process's local zone. An hour without plays gives no row, so its slot
    // keeps its initial value.
    rows(
        "SELECT CAST(strftime('%H', ph.played_at, 'unixepoch', 'localtime') AS INTEGER) as "
        "hour, COUNT(*) as cnt",
        "GROUP BY hour", [&](sql::Statement& st) {
            r.hour_distribution[static_cast<size_t>(st.int64(0))] = st.int64(1);
        });
    // Names are grouped after trimming but with their case kept: ' Ann ' and 'Ann' merge, 'Cy' and
    // 'cy' do not. The album statement below has its own placeholder list, so an artist
    // placeholder passes as an album name and the reverse.
    rows("SELECT TRIM(s.artist) as artist, COUNT(*) as cnt",
         "AND s.artist IS NOT NULL AND TRIM(s.artist) != '' AND LOWER(TRIM(s.artist)) NOT IN "
         "('未知', '未知歌手', 'unknown', 'unknown artist') GROUP BY TRIM(s.artist) ORDER BY cnt "
         "DESC LIMIT 5",
         [&](sql::Statement& st) {
             r.top_artists.push_back({st.text(0), st.int64(1)});
         });
    rows("SELECT TRIM(s.album) as album, COUNT(*) as cnt",
         "AND s.album IS NOT NULL AND TRIM(s.album) != '' AND LOWER(TRIM(s.album)) NOT IN "
         "('未知', '未知专辑', 'unknown', 'unknown album') GROUP BY TRIM(s.album) ORDER BY cnt "
         "DESC LIMIT 5",
         [&](sql::Statement& st) {
             r.top_albums.push_back({st.text(0), st.int64(1)});
         });
    // The activity window starts seven days before now whatever the range, so this statement uses
    // its own bound and not start.
    const std::int64_t w = now - 604800;
    auto st = c.prepare(fmt::format(
        "SELECT CAST((ph.played_at - {0}) / 86400 AS INTEGER) as day_offset, "
        "COALESCE(SUM(ph.played_seconds), 0) as duration FROM play_history ph INNER JOIN songs s "
        "ON ph.song_id = s.id WHERE ph.played_at >= {0} AND ph.event = 'play' AND ph.song_id IS "
        "NOT NULL GROUP BY day_offset",
        w));
    while (st.step()) {
        auto d = st.int64(0);
        // A play at now itself has offset 7 and is left out here, though the totals include it.
        if (d >= 0 && d < 7) r.recent_activity[static_cast<size_t>(d)] = st.int64(1);
    }
    return r;
}

TEST_F(Behavior, RangedFiguresAgreeWithTheStatementsOfTheirDefinition) {
    // Eight songs whose counts and seconds differ in every range, so that no list has ties.
    const char* artists[] = {
        "' Ann '", "'Ann'", "'Unknown Artist'", "'未知歌手'", "'未知专辑'", "NULL", "'Cy'", "'cy'"};
    // Of these, 'X' and 'x' stay apart, 'Y' and 'Y ' merge, and the artist placeholder counts as
    // an album name; the unknown and blank ones drop out.
    const char* albums[] = {"'X'", "' x'", "'unknown album'", "'未知歌手'", "''", "'  '",
                            "'Y'", "'Y '"};
    for (int k = 1; k <= 8; ++k) {
        add_song(fmt::format("/m/{}.mp3", k),
                 fmt::format("artist = {}, album = {}", artists[k - 1], albums[k - 1]));
    }
    auto gone = add_song("/m/gone.mp3", "artist = 'Gone'");
    std::int64_t spread = 0;
    // Gives a repeatable, scattered time between low and high - 1 seconds before kNow. The first
    // call, at(1, 7 * kDay), sets spread to 3331 and so returns kNow - 3332. The state carries
    // over between calls, so adding or moving a call shifts all later times.
    auto at = [&](std::int64_t low, std::int64_t high) {
        spread = (spread * 7919 + 3331) % 1000003;
        return kNow - (low + spread % (high - low));
    };
    for (int k = 1; k <= 8; ++k) {
        const auto path = fmt::format("/m/{}.mp3", k);
        // Plays grow with k while seconds shrink, so the lists by count and by duration differ. In
        // the last seven days song 3 has 3 * 36 = 108 seconds and leads by duration, while song 8
        // leads by count.
        const std::int64_t seconds = (9 - k) * (9 - k);
        for (int i = 0; i < k; ++i) history(path, k, at(1, 7 * kDay), seconds);
        // Starting two seconds past the limit keeps the scattered plays off the border seconds,
        // which the single rows further down test.
        for (int i = 0; i < 2 * k; ++i) history(path, k, at(7 * kDay + 2, 30 * kDay), seconds);
        for (int i = 0; i < 3 * k; ++i) history(path, k, at(30 * kDay + 2, 365 * kDay), seconds);
        for (int i = 0; i < 5; ++i) history(path, k, at(365 * kDay + 2, 800 * kDay), seconds);
        // Another kind of event inside the ranges, which must not be counted as a play.
        history(path, k, at(1, 30 * kDay), 0, "recent");
    }
    history("/m/8.mp3", 8, kNow - 7 * kDay, 1);      // the first second of every range
    history("/m/8.mp3", 8, kNow - 7 * kDay - 1, 1);  // one second before Days7
    history("/m/8.mp3", 8, kNow, 1);
    // Once the song is deleted neither of these two plays may count, whether its row was written
    // with a song id or without one.
    history("/m/gone.mp3", gone, kNow - 100, 50);
    history("/m/gone.mp3", std::nullopt, kNow - 100, 50);
    exec("DELETE FROM songs WHERE id = " + std::to_string(gone));

    // Two zones have half-hour offsets, and Berlin and St. John's change their clocks within the
    // year, so a single whole-hour shift from UTC would give wrong hours.
    for (const char* zone : {"Asia/Kolkata", "Europe/Berlin", "America/St_Johns"}) {
        ScopedTimeZone tz(zone);
        for (auto r : {TimeRange::Days7, TimeRange::Days30, TimeRange::ThisYear}) {
            auto expected = with([&](sql::Connection& c) {
                return reference_ranged_stats(c, kNow - time_range_seconds(r), kNow);
            });
            EXPECT_EQ(json(r), to_json_text(expected)) << zone << " " << static_cast<int>(r);
            // Four names are left for artists, 'Ann', '未知专辑', 'Cy' and 'cy', and four for albums.
            // This guards the test data: if both sides dropped a name, the comparison above would
            // still pass.
            EXPECT_EQ(expected.top_artists.size(), 4u);
            EXPECT_EQ(expected.top_albums.size(), 4u);
        }
    }
}

TEST_F(Behavior, AllMatchesStatisticsRowsToLibrarySongs) {
    ScopedTimeZone zone("UTC");
    add_song("/m/p.mp3", "title = 'P', artist = 'Band', album = 'Al', duration = 100");
    add_song("/m/twin1.mp3", "title = 'Twin', artist = 'T', album = 'A', duration = 50");
    add_song("/m/twin2.mp3", "title = 'Twin', artist = 'T', album = 'A', duration = 50");
    // The marker row keeps All from rebuilding, so the hand-written rows are used as they stand.
    // Their totals need not agree: the songs add up to 31 plays, while global_stats says 40.
    exec(R"(INSERT INTO statistics_meta VALUES ('aggregates_backfilled', '1');
        INSERT INTO global_stats VALUES (1, 40, 123999, NULL, NULL);
        INSERT INTO song_stats (strict_identity_key, title, artist, album, duration_ms, play_count, play_time_ms) VALUES
        ('k1', 'P', 'Band', 'Al', 100000, 9, 1000),
        ('k2', 'p', 'BAND', 'Old', 100000, 8, 900000),
        ('k3', 'Twin', 'T', 'A', 50000, 7, 5000),
        ('k4', 'Gone', ' unknown ARTIST ', '未知专辑', 1, 6, 6000),
        ('k5', 'Zero', 'band', 'al', 1, 0, 0),
        ('k6', 'Z2', 'Band', '未知歌手', 1, 1, 0);
        INSERT INTO hourly_stats VALUES (0, 3, 1), (23, 4, 1), (24, 9, 9);)");
    auto s = stats(TimeRange::All);
    EXPECT_EQ(s.total_plays, 40);
    // 123999 ms are cut to whole seconds, not rounded to 124.
    EXPECT_EQ(s.total_duration, 123);
    // k2 matches P through the loose key, after k1 took it; the twins match nothing.
    EXPECT_EQ(s.top_songs, (std::vector<TopSongEntry>{{"/m/p.mp3", 9, 9}}));
    // Each list matches on its own, in its own order: by duration k2 comes first with 900 seconds
    // and takes P, so k1 is left out here. The twins have the same title, artist, album and
    // length, which makes a match ambiguous.
    EXPECT_EQ(s.top_songs_by_duration, (std::vector<TopSongEntry>{{"/m/p.mp3", 8, 900}}));
    // Artists are summed by exact spelling: "Band" gets 9 from k1 and 1 from k6, while "BAND" and
    // "band" stay separate. A total of 0 is still listed.
    EXPECT_EQ(s.top_artists,
              (std::vector<TopArtistEntry>{{"Band", 10}, {"BAND", 8}, {"T", 7}, {"band", 0}}));
    // "未知专辑" and "未知歌手" are placeholders for artists and albums alike.
    EXPECT_EQ(s.top_albums,
              (std::vector<TopAlbumEntry>{{"Al", 9}, {"Old", 8}, {"A", 7}, {"al", 0}}));
    // The row for hour 24 has no slot among the 24 and must be ignored.
    EXPECT_EQ(s.hour_distribution[0], 3);
    EXPECT_EQ(s.hour_distribution[23], 4);
}

TEST_F(Behavior, AllTakesTheLastSevenLocalDaysFromTheDailyRows) {
    ScopedTimeZone zone("Asia/Kolkata");  // kNow is 2024-05-01 23:34 there
    // With 1 May as today the seven days begin on 25 April, so 2 May and 24 April fall outside.
    // 5999 ms become 5 seconds, the text 'x' counts as 0, and a day without a row stays 0.
    exec(R"(INSERT INTO statistics_meta VALUES ('aggregates_backfilled', '1');
        INSERT INTO daily_stats (date, play_time_ms) VALUES ('2024-05-02', 1000), ('2024-05-01', 5999),
        ('2024-04-25', 7000), ('2024-04-24', 8000), ('2024-04-28', 'x');)");
    EXPECT_EQ(stats(TimeRange::All).recent_activity,
              (std::array<std::int64_t, 7>{7, 0, 0, 0, 0, 0, 5}));
}

}  // namespace
}  // namespace tavro
