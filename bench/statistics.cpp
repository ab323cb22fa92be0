// Listening statistics on a large history: 100,000 songs and 1,000,000 listens over three years
// (each with the 'recent' row that starting the song leaves), called as the commands call them,
// through the database lock.
// Usage: build/bench_statistics [work folder]. The seeded library is kept in <folder>/seeded and
// copied for each run; without a folder, everything goes to a new folder under /tmp, removed
// after.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "database/database.h"
#include "listen_history.h"
#include "statistics/behavior_stats.h"
#include "statistics/library_stats.h"
#include "statistics/play_aggregation.h"
#include "statistics/recent_history.h"
#include "statistics/record_listen.h"
#include "statistics/stat_time.h"
#include "work_folder.h"

namespace fs = std::filesystem;
using namespace tavro;
using Clock = std::chrono::steady_clock;
using bench::ms_since;

namespace {

constexpr int kSongs = 100000;
constexpr int kListens = 1000000;
constexpr int kArtists = 4000;
// Three years of 365 days, 94,608,000 seconds.
constexpr std::int64_t kSpan = 3 * 365 * 86400;
constexpr int kRecordPlays = 20000;

// Nearest rank on a sorted copy: the smallest sample that at least the share p of all samples does
// not exceed. Five samples at 0.5 give ceil(2.5) - 1 = index 2, and 20 give index 9, the lower
// middle. At 1.0 it is the slowest sample.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    auto i = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

// Song 25 is "Artist 0025/Album 00002/02 Song 25.flac". The seeding and the record_play loop both
// build paths here, so a played path names a seeded song; a change of the pattern needs a newly
// seeded folder.
std::string song_path(int id) {
    return fmt::format("/home/listener/Music/Artist {:04}/Album {:05}/{:02} Song {}.flac",
                       id % kArtists, id / 12, id % 12 + 1, id);
}

// One transaction holds all songs and listens. The generator's seed is fixed, so two runs draw the
// same numbers and differ only through `now`.
void seed(DbState& db, std::int64_t now) {
    db.with([&](sql::Connection& c) {
        sql::Transaction tx(c);
        auto song = c.prepare(
            "INSERT INTO songs (id, path, title, artist, album, duration, format, codec, "
            "bit_depth, sample_rate, file_size, track_number, added_at) VALUES (?1, ?2, ?3, ?4, "
            "?5, ?6, 'flac', 'flac', ?7, ?8, ?9, ?10, ?11)");
        std::mt19937_64 rng(11);
        for (int id = 1; id <= kSongs; ++id) {
            // SQLite takes new bindings only after a statement that has run is reset.
            song.reset();
            // Durations run from 120 to 419 seconds, every third song is 24-bit at 96 kHz, and
            // added_at falls within the kSpan seconds up to `now`.
            song.bind(1, std::int64_t{id})
                .bind(2, song_path(id))
                .bind(3, fmt::format("Song {}", id))
                .bind(4, fmt::format("Artist {:04}", id % kArtists))
                .bind(5, fmt::format("Album {:05}", id / 12))
                .bind(6, std::int64_t{120 + static_cast<std::int64_t>(rng() % 300)})
                .bind(7, std::int64_t{id % 3 == 0 ? 24 : 16})
                .bind(8, std::int64_t{id % 3 == 0 ? 96000 : 44100})
                .bind(9, std::int64_t{20000000 + static_cast<std::int64_t>(rng() % 30000000)})
                .bind(10, fmt::format("{}/12", id % 12 + 1))
                .bind(11, now - static_cast<std::int64_t>(rng() % kSpan));
            song.run();
        }
        // Continues with the same generator, so one draw more or less in the loop above changes
        // the listens too.
        bench::insert_listens(c, rng, now, kSpan, kListens, kSongs, song_path);
        tx.commit();
    });
}

// Times each call of f separately, including the wait for the database lock when f takes it.
template <class F>
double median_ms(int runs, F&& f) {
    std::vector<double> v;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        f();
        v.push_back(ms_since(start));
    }
    return percentile(v, 0.5);
}

}  // namespace

int main(int argc, char** argv) {
    const auto [work, remove] =
        bench::open_work_folder(argc, argv, "/tmp/tavro-bench-stats-XXXXXX");
    const auto seeded = work / "seeded", run = work / "run";
    auto start = Clock::now();
    // Only the file's presence is checked. A kept folder is used as it is, so new values of kSongs
    // or kListens need it deleted first. Its times also stay relative to the day it was seeded,
    // while the measures below pass the current time.
    if (!fs::exists(seeded / "library.db")) {
        auto fresh = init_database(seeded);
        seed(*fresh, unix_now_seconds());
        // Lets go of the seeded database before its folder is copied.
        fresh.reset();
        std::printf("seeded %d songs and %d listens (with their 'recent' rows) in %.1f s\n", kSongs,
                    kListens, ms_since(start) / 1000);
    }
    // The backfill and the record_play calls write to this copy, so the seeded library stays as it
    // was for the next run.
    auto db = bench::fresh_library_copy(seeded, run);

    std::printf("%-34s %12s %10s\n", "measure", "ms", "goal ms");
    // The goal is only printed beside the time; missing it does not change the exit status.
    auto line = [](const char* what, double ms, const char* goal) {
        std::printf("%-34s %12.1f %10s\n", what, ms, goal);
    };

    // Timed once and ahead of the statistics reads, so that filling the aggregates does not count
    // in their medians.
    start = Clock::now();
    db->with([](sql::Connection& c) { ensure_aggregates_backfilled(c); });
    line("backfill of 1,000,000 listens", ms_since(start), "60000");

    struct Range {
        const char* name;
        TimeRange range;
        const char* goal;
    };
    for (auto r : {Range{"get_behavior_stats Days7", TimeRange::Days7, "100"},
                   Range{"get_behavior_stats Days30", TimeRange::Days30, "300"},
                   Range{"get_behavior_stats ThisYear", TimeRange::ThisYear, "1500"},
                   Range{"get_behavior_stats All", TimeRange::All, "1000"}}) {
        line(r.name,
             median_ms(5,
                       [&] {
                           db->with([&](sql::Connection& c) {
                               return get_behavior_stats(c, r.range, unix_now_seconds());
                           });
                       }),
             r.goal);
    }
    line("get_recent_history limit 200",
         median_ms(
             20, [&] { db->with([](sql::Connection& c) { return get_recent_history(c, 200); }); }),
         "100");
    line("get_library_stats",
         median_ms(5,
                   [&] {
                       db->with([](sql::Connection& c) {
                           return get_library_stats(c, unix_now_seconds());
                       });
                   }),
         "-");

    // Listens one after another, as the front end reports them: each through the lock, with
    // the automatic WAL checkpoints falling where they fall.
    std::mt19937_64 rng(5);
    std::vector<double> latencies;
    for (int i = 0; i < kRecordPlays; ++i) {
        int id = bench::pick_song(rng, kSongs);
        // Built before the clock starts, so the formatting is not counted. The second value runs
        // from 10,000 to 309,999 and can thus exceed the fixed 240,000 after it.
        RecordPlayPayload p{song_path(id),
                            static_cast<std::int64_t>(10000 + rng() % 300000),
                            240000,
                            fmt::format("Song {}", id),
                            fmt::format("Artist {:04}", id % kArtists),
                            fmt::format("Album {:05}", id / 12),
                            "3/12"};
        auto t = Clock::now();
        db->with([&](sql::Connection& c) { record_play(c, p, unix_now_seconds()); });
        latencies.push_back(ms_since(t));
    }
    line("record_play median", percentile(latencies, 0.5), "1");
    // Of 20,000 sorted samples this is index 19,799, so 200 calls took at least as long.
    line("record_play 99th percentile", percentile(latencies, 0.99), "25");
    line("record_play slowest", percentile(latencies, 1.0), "-");
    // Calls are picked by their time alone, with 5 ms as the limit.
    auto slow = std::count_if(latencies.begin(), latencies.end(), [](double ms) { return ms > 5; });
    std::printf("(%d record_play calls, %ld over 5 ms: those that met a WAL checkpoint)\n",
                kRecordPlays, static_cast<long>(slow));

    // Closes the copy before its folder may be removed.
    db.reset();
    if (remove) fs::remove_all(work);
    return 0;
}
