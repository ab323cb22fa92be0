/*
 * Checks the recent history list, which joins 'recent' rows of play_history with songs and gives
 * each song once, at its newest time. The rows hold seconds and the entries hold milliseconds, so
 * 300 comes back as 300000. The first test covers which rows count and which path is shown. The
 * second compares the result with a plain grouping query over 5100 songs and pins the bounds of
 * the limit.
 */
#include "statistics/recent_history.h"

#include <gtest/gtest.h>

#include "stats_db_fixture.h"

namespace tavro {
namespace {

class RecentHistory : public testing_support::StatsDb {
  protected:
    std::vector<RecentHistoryEntry> recent(std::optional<std::uint64_t> limit = std::nullopt) {
        return with([&](sql::Connection& c) { return get_recent_history(c, limit); });
    }
    // The list as its one grouping statement defines it.
    std::vector<RecentHistoryEntry> grouped(std::int64_t limit) {
        return with([&](sql::Connection& c) {
            auto st = c.prepare(
                "SELECT s.path, MAX(ph.played_at) AS played_at FROM play_history ph INNER JOIN "
                "songs s ON ph.song_id = s.id WHERE ph.event = 'recent' GROUP BY ph.song_id "
                "ORDER BY played_at DESC LIMIT ?1");
            st.bind(1, limit);
            // The factor of 1000 turns stored seconds into the milliseconds that the entries
            // carry, so both lists can be compared directly.
            std::vector<RecentHistoryEntry> out;
            while (st.step()) out.push_back({st.text(0), st.int64(1) * 1000});
            return out;
        });
    }
};

TEST_F(RecentHistory, OneEntryPerSongAtItsNewestTime) {
    EXPECT_TRUE(recent().empty());
    auto a = add_song("/m/a.mp3");
    auto b = add_song("/m/b.mp3");
    auto gone = add_song("/m/gone.mp3");
    // The newest time, 300, is neither the first nor the last row inserted, so picking by
    // insertion order would fail.
    for (std::int64_t t : {100, 300, 200}) history("/m/a.mp3", a, t, 0, "recent");
    history("/m/b.mp3", b, 250, 0, "recent");
    history("/m/b.mp3", b, 900, 60, "play");  // listens are not history
    history("/m/gone.mp3", gone, 1000, 0, "recent");
    history("/m/x.mp3", std::nullopt, 2000, 0, "recent");
    // The deleted song and the row without a song id have the latest 'recent' times, 1000 and
    // 2000. Their absence shows that an entry needs a song that still exists. The rename then
    // shows that the path comes from songs, not from the text stored with the history row.
    exec("DELETE FROM songs WHERE id = " + std::to_string(gone));
    exec("UPDATE songs SET path = '/m/moved.mp3' WHERE id = " + std::to_string(a));
    EXPECT_EQ(recent(),
              (std::vector<RecentHistoryEntry>{{"/m/moved.mp3", 300000}, {"/m/b.mp3", 250000}}));
    EXPECT_EQ(to_json_text(recent(1)), R"([{"songPath":"/m/moved.mp3","playedAt":300000}])");
}

TEST_F(RecentHistory, TheLimitIsClampedAndMatchesTheGroupedList) {
    for (int i = 1; i <= 5100; ++i) add_song("/m/" + std::to_string(i) + ".mp3");
    // Song i last seen at 3 * i (distinct times), with older rows besides.
    db->with([](sql::Connection& c) {
        sql::Transaction tx(c);
        auto st = c.prepare(
            "INSERT INTO play_history (song_path, song_id, played_at, event) VALUES "
            "('', ?1, ?2, 'recent')");
        for (std::int64_t i = 1; i <= 5100; ++i) {
            // The newest row goes in first. Older times of one song also coincide with newest
            // times of others: song 5100 has a row at 10200, which is the newest time of song
            // 3400.
            for (std::int64_t t : {3 * i, i, 2 * i}) {
                st.reset();
                st.bind(1, i).bind(2, t);
                st.run();
            }
        }
        tx.commit();
    });
    // Without a limit the list stops at 1000, a limit of 0 counts as 1, and 10000 is cut to 5000.
    // The 5100 songs exceed the upper bound, so it is the clamp that shortens the list.
    EXPECT_EQ(recent().size(), 1000u);
    EXPECT_EQ(recent(0).size(), 1u);
    EXPECT_EQ(recent(10000).size(), 5000u);
    EXPECT_EQ(recent(), grouped(1000));
    EXPECT_EQ(recent(4999), grouped(4999));
}

}  // namespace
}  // namespace tavro
