// The whole song list's reply, step by step: read from library.db, encoded as JSON, and in the
// compact form the page asks for, on one seeded library (the end-to-end tests' shape: distinct
// titles and paths, shared artists and albums).
// Usage: build/bench_song_list_reply [song count, 100000] [runs, 5]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "commands/library_list_reply.h"
#include "database/database.h"
#include "host/record_rows.h"

namespace fs = std::filesystem;
using namespace tavro;

namespace {

// steady_clock is not moved by changes to the system time, so a difference between two readings is
// real elapsed time, here with fractions of a millisecond.
double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Sorts its own copy, so the caller's samples keep their order. An even count gives the upper of
// the two middle values: index 2 of 4 samples.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The recursive query counts i from 0 and gives each song the id i + 1. As 1000 divides 2000, each
// album title is shared by two artists: i = 500 and i = 1500 are both in Album 0500, by Artist
// 0500 and Artist 1500, which makes two album keys.
void seed(DbState& db, int songs) {
    const int artists = 2000, folders = 1000;
    db.with([&](sql::Connection& c) {
        // fmt replaces only the numbered braces and leaves the percent formats for SQLite's
        // printf.
        c.exec(fmt::format(R"(BEGIN;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {0} - 1)
INSERT INTO songs (id, path, title, artist, artist_names, effective_artist_names, album,
  album_artist, album_key, duration, bitrate, sample_rate, bit_depth, format, container, codec,
  file_size, track_number, disc_number, added_at, file_modified_at)
SELECT i + 1, '/music/' || printf('Album %04d', i % {2}) || '/' || printf('%05d Track.mp3', i),
  printf('Song %05d', i), printf('Artist %04d', i % {1}),
  '["' || printf('Artist %04d', i % {1}) || '"]', '["' || printf('Artist %04d', i % {1}) || '"]',
  printf('Album %04d', i % {2}), printf('Artist %04d', i % {1}),
  lower(printf('Album %04d::Artist %04d', i % {2}, i % {1})),
  200, 320, 44100, 16, 'mp3', 'mp3', 'mp3', 5000000, printf('%02d', i % 20 + 1), '1',
  1600000000 + i, 1600000000 + i
FROM n;
COMMIT;)",
                           songs, artists, folders));
    });
}

}  // namespace

int main(int argc, char** argv) {
    const int songs = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/tavro-bench-list-XXXXXX";
    const fs::path root = mkdtemp(tmpl);
    {
        auto db = init_database(root);
        seed(*db, songs);
        std::vector<double> read, json, rows;
        std::size_t json_bytes = 0, rows_bytes = 0;
        for (int i = 0; i < runs; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            Reply r = library_song_list_reply(*db, root, "");
            read.push_back(ms_since(t0));

            t0 = std::chrono::steady_clock::now();
            // Runs before materialize(), so it starts from the reply as the read left it.
            std::string body = record_rows_body(r);
            rows.push_back(ms_since(t0));
            rows_bytes = body.size();

            t0 = std::chrono::steady_clock::now();
            // The size of r.json is taken only after this call, outside the timed part.
            r.materialize();
            json.push_back(ms_since(t0));
            json_bytes = r.json.size();
        }
        std::printf("%d songs, median of %d runs\n", songs, runs);
        std::printf("  read from the database:  %7.1f ms\n", median(read));
        std::printf("  encoded as JSON:         %7.1f ms (%zu bytes)\n", median(json), json_bytes);
        std::printf("  in the compact form:     %7.1f ms (%zu bytes, encoding included)\n",
                    median(rows), rows_bytes);
    }
    // The database handle ended with the block above, so nothing here still holds it when the
    // folder goes.
    fs::remove_all(root);
    return 0;
}
