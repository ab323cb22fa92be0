/*
 * Runs save_scan_results against a real database and checks both the rows left behind and the
 * events sent. The writer takes songs to insert, songs to update and paths to delete, works
 * through them in chunks, and reports progress and then a batch after each chunk. Artist links
 * follow the songs, and artists without songs are swept once something has changed. The reporter
 * may be null, which the tests use for silent set-up.
 */
#include "music/scanner/repository.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "music/scanner/progress.h"
#include "scan_fixtures.h"

namespace tavro {
namespace {

using scan_test::complete_song;
using scan_test::TempFolder;

// Numbers the paths from 0, so songs_named("/m/old", 30) ends at /m/old29.mp3. The deletion list
// below relies on this pattern.
std::vector<SongRecord> songs_named(const std::string& prefix, int n) {
    std::vector<SongRecord> out;
    for (int i = 0; i < n; ++i) out.push_back(complete_song(prefix + std::to_string(i) + ".mp3"));
    return out;
}

// Returns the first column of the first row, so it also serves for reading a single stored value
// such as file_size. The query must yield a row.
std::int64_t count(sql::Connection& c, const std::string& query) {
    auto st = c.prepare(query);
    st.step();
    return st.int64(0);
}

TEST(ScanWriter, WritesInChunksOf100WithABatchAfterEach) {
    TempFolder dir;
    auto db = scan_test::open_db(dir);
    std::vector<std::string> deleted;
    db->with([&](sql::Connection& c) {
        save_scan_results(c, songs_named("/m/old", 30), {}, {}, nullptr);
        for (int i = 0; i < 30; ++i) deleted.push_back("/m/old" + std::to_string(i) + ".mp3");
    });

    std::vector<std::pair<std::string, nlohmann::json>> events;
    ScanReporter r(
        [&](std::string_view e, std::string p) {
            events.emplace_back(std::string(e), nlohmann::json::parse(p));
        },
        "/m", 1, 1);
    db->with([&](sql::Connection& c) {
        save_scan_results(c, songs_named("/m/new", 250), {}, deleted, &r);
    });

    std::vector<std::string> seen;
    for (auto& [name, p] : events) {
        if (name == "library-scan-progress") {
            EXPECT_EQ(p["total"], 280);
            seen.push_back("w" + std::to_string(p["current"].get<int>()));
        } else {
            seen.push_back("s" + std::to_string(p["songs"].size()) + "d" +
                           std::to_string(p["deleted_paths"].size()));
        }
    }
    // The total is 250 inserts plus 30 deletions, 280. Inserts are cut into 100, 100 and 50, and
    // deletions start a chunk of their own instead of filling up the third. In each pair the
    // running count precedes the batch, after an opening event at 0.
    EXPECT_EQ(seen, (std::vector<std::string>{"w0", "w100", "s100d0", "w200", "s100d0", "w250",
                                              "s50d0", "w280", "s0d30"}));
    db->with([](sql::Connection& c) {
        EXPECT_EQ(count(c, "SELECT COUNT(*) FROM songs"), 250);
        // Each new song credits one artist, so 250 links also means that the links of the 30
        // deleted songs are gone.
        EXPECT_EQ(count(c, "SELECT COUNT(*) FROM song_artists"), 250);
    });
}

TEST(ScanWriter, EmptyListsReportWritingZeroAndWriteNothing) {
    TempFolder dir;
    auto db = scan_test::open_db(dir);
    // This artist has no song, so a sweep would remove it. Its survival shows that the sweep is
    // skipped when all three lists are empty.
    db->with([](sql::Connection& c) { c.exec("INSERT INTO artists (name) VALUES ('Orphan')"); });
    std::vector<std::string> events;
    ScanReporter r([&](std::string_view, std::string p) { events.push_back(p); }, "/m", 1, 1);
    db->with([&](sql::Connection& c) { save_scan_results(c, {}, {}, {}, &r); });
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find("\"current\":0,\"total\":0"), std::string::npos);
    db->with([](sql::Connection& c) {
        EXPECT_EQ(count(c, "SELECT COUNT(*) FROM artists"), 1) << "no sweep without changes";
    });
}

TEST(ScanWriter, LinksArtistsAndSweepsThoseLeftWithoutSongs) {
    TempFolder dir;
    auto db = scan_test::open_db(dir);
    auto a = complete_song("/m/a.mp3");
    a.artist_names = {"Alpha", "Beta"};
    auto b = complete_song("/m/b.mp3");
    // Artist names match without regard to ASCII case, so this song links to the existing Alpha
    // row, and the spelling stored first stays.
    b.artist_names = {"ALPHA"};
    auto c0 = complete_song("/m/c.mp3");
    // A song with no artist names still gets one link, to the placeholder artist 未知歌手, although
    // its artist field says "Artist".
    c0.artist_names = {};
    auto gone = complete_song("/m/gone.mp3");
    gone.artist_names = {"Gamma"};
    db->with([&](sql::Connection& c) { save_scan_results(c, {a, b, c0, gone}, {}, {}, nullptr); });

    auto links = [&](sql::Connection& c) {
        auto st = c.prepare(
            "SELECT s.path, a.name, sa.sort_order FROM song_artists sa JOIN songs s ON "
            "s.id = sa.song_id JOIN artists a ON a.id = sa.artist_id ORDER BY s.path, "
            "sa.sort_order");
        std::vector<std::string> out;
        while (st.step()) {
            out.push_back(st.text(0) + "|" + st.text(1) + "|" + std::to_string(st.int64(2)));
        }
        return out;
    };
    db->with([&](sql::Connection& c) {
        EXPECT_EQ(links(c), (std::vector<std::string>{"/m/a.mp3|Alpha|0", "/m/a.mp3|Beta|1",
                                                      "/m/b.mp3|Alpha|0", "/m/c.mp3|未知歌手|0",
                                                      "/m/gone.mp3|Gamma|0"}));
    });

    // An update relinks, a delete cascades, and the sweep drops Gamma and Beta.
    a.artist_names = {"Alpha"};
    a.title = "Renamed";
    a.cover_thumb_path.reset();
    db->with([&](sql::Connection& c) {
        // Plants a thumbnail in the row first, so the NULL found afterwards proves that an update
        // writes an unset field over a stored value instead of keeping it.
        c.exec("UPDATE songs SET cover_thumb_path = '/thumb.jpg' WHERE path = '/m/a.mp3'");
        save_scan_results(c, {}, {a}, {"/m/gone.mp3"}, nullptr);
        EXPECT_EQ(links(c), (std::vector<std::string>{"/m/a.mp3|Alpha|0", "/m/b.mp3|Alpha|0",
                                                      "/m/c.mp3|未知歌手|0"}));
        // Alpha and the placeholder remain. Beta lost its only link through the update and Gamma
        // through the deletion.
        EXPECT_EQ(count(c, "SELECT COUNT(*) FROM artists"), 2);
        EXPECT_EQ(count(c,
                        "SELECT COUNT(*) FROM songs WHERE title = 'Renamed' AND "
                        "cover_thumb_path IS NULL"),
                  1);
    });
}

TEST(ScanWriter, InsertOfAnExistingPathUpdatesItsRow) {
    TempFolder dir;
    auto db = scan_test::open_db(dir);
    auto s = complete_song("/m/a.mp3");
    db->with([&](sql::Connection& c) { save_scan_results(c, {s}, {}, {}, nullptr); });
    s.title = "Second";
    // SQLite integers are signed 64-bit, so the largest unsigned size cannot be stored as it is.
    // It is capped at the int64 maximum rather than wrapping to -1.
    s.file_size = std::numeric_limits<std::uint64_t>::max();
    db->with([&](sql::Connection& c) {
        save_scan_results(c, {s}, {}, {}, nullptr);
        EXPECT_EQ(count(c, "SELECT COUNT(*) FROM songs"), 1);
        EXPECT_EQ(count(c, "SELECT file_size FROM songs"),
                  std::numeric_limits<std::int64_t>::max());
        EXPECT_EQ(count(c,
                        "SELECT COUNT(*) FROM songs WHERE title = 'Second' AND "
                        "artist_names = '[\"Artist\"]'"),
                  1);
    });
}

TEST(ScanWriter, AFailedChunkRollsBackAndKeepsEarlierChunks) {
    TempFolder dir;
    auto db = scan_test::open_db(dir);
    auto songs = songs_named("/m/s", 150);
    // Index 120 lies in the second chunk, songs 100 to 149. Both spellings resolve to one artist,
    // so the same song and artist pair would be linked twice.
    songs[120].artist_names = {"Dup", "DUP"};  // violates the song_artists key
    std::vector<std::string> events;
    ScanReporter r([&](std::string_view e, std::string) { events.emplace_back(e); }, "/m", 1, 1);
    db->with([&](sql::Connection& c) {
        EXPECT_THROW(save_scan_results(c, songs, {}, {}, &r), CommandError);
        // Songs 100 to 119 precede the failing one in its chunk and are rolled back with it, while
        // the first hundred are already committed.
        EXPECT_EQ(count(c, "SELECT COUNT(*) FROM songs"), 100);
        // Autocommit is on again only when no transaction is open, so the connection can be used
        // after the exception.
        EXPECT_TRUE(c.autocommit());
    });
    // These are the opening progress event and the first chunk's progress and batch. The failed
    // chunk announces nothing, so listeners never hear of songs that were rolled back.
    EXPECT_EQ(events, (std::vector<std::string>{"library-scan-progress", "library-scan-progress",
                                                "library-scan-batch"}));
}

}  // namespace
}  // namespace tavro
