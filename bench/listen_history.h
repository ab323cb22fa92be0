// A long listening history for the statistics benchmarks: popular songs drawn more often, and
// every listen stored as the player stores it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/sqlite/sqlite.h"

namespace tavro::bench {

inline double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// A song id from 1 to `songs`: the square of a uniform draw skews toward low ids, so popular
// songs are played far more often.
inline int pick_song(std::mt19937_64& rng, int songs) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    double x = u(rng);
    return 1 + static_cast<int>(x * x * (songs - 1));
}

// `listens` listens in time order over the `span` seconds before `now`, each with the 'recent'
// row that starting the song leaves five seconds before it.
template <class PathOf>
void insert_listens(sql::Connection& c, std::mt19937_64& rng, std::int64_t now, std::int64_t span,
                    int listens, int songs, PathOf&& path_of) {
    auto row = c.prepare(
        "INSERT INTO play_history (song_path, song_id, played_at, played_seconds, event) "
        "VALUES (?1, ?2, ?3, ?4, ?5)");
    std::vector<std::int64_t> times(listens);
    for (auto& t : times) t = now - span + static_cast<std::int64_t>(rng() % span);
    std::sort(times.begin(), times.end());
    for (auto t : times) {
        int id = pick_song(rng, songs);
        std::string path = path_of(id);
        row.reset();
        row.bind(1, path).bind(2, std::int64_t{id}).bind(3, t - 5).bind(4, std::int64_t{0});
        row.bind(5, "recent");
        row.run();
        row.reset();
        row.bind(1, path)
            .bind(2, std::int64_t{id})
            .bind(3, t)
            .bind(4, std::int64_t{10 + static_cast<std::int64_t>(rng() % 300)})
            .bind(5, "play");
        row.run();
    }
}

}  // namespace tavro::bench
