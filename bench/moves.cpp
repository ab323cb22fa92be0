// A batch move of 500 songs in a library with 1,000,000 listens: each move written into the
// journal, done on disk, then its rows and history carried in the transaction that strikes it
// out. Goal: under 2 s.
// Usage: bench_moves [scratch folder] (default: /tmp)
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "database/database.h"
#include "music/files/song_moves.h"

namespace fs = std::filesystem;
using namespace tavro;

namespace {

constexpr int kSongs = 5000, kMoved = 500, kListens = 1000000;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// kSongs songs (the first kMoved of them real files in `music`) and kListens listens spread
// evenly over them.
std::vector<std::string> seed(DbState& db, const fs::path& music) {
    std::vector<std::string> moved;
    db.with([&](sql::Connection& c) {
        sql::Transaction tx(c);
        auto song =
            c.prepare("INSERT INTO songs (id, path, title, format) VALUES (?1, ?2, ?3, 'mp3')");
        for (int i = 0; i < kSongs; ++i) {
            auto path =
                (music / fmt::format("Album {:03}", i / 50) / fmt::format("{:04} Track.mp3", i))
                    .string();
            if (i < kMoved) {
                fs::create_directories(fs::path(path).parent_path());
                std::ofstream(path) << "audio " << i;
                moved.push_back(path);
            }
            song.reset();
            song.bind(1, std::int64_t{i + 1}).bind(2, std::string_view(path)).bind(3, "Song");
            song.run();
        }
        auto listen = c.prepare(
            "INSERT INTO play_history (song_path, song_id, played_at, played_seconds) "
            "SELECT path, id, ?2, 200 FROM songs WHERE id = ?1");
        for (int k = 0; k < kListens; ++k) {
            listen.reset();
            listen.bind(1, std::int64_t{k % kSongs + 1}).bind(2, std::int64_t{1600000000 + k});
            listen.run();
        }
        tx.commit();
        // A library at rest: the seed is on disk, so the timed commit does not wait for it.
        auto st = c.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
        st.run();
    });
    return moved;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path base = argc > 1 ? fs::path(argv[1]) : fs::path("/tmp");
    std::string tmpl = (base / "tavro-bench-moves-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    fs::path root = fs::canonical(tmpl);
    int status = 0;
    {
        auto start = std::chrono::steady_clock::now();
        auto paths = seed(*init_database(root / "data"), root / "music");
        std::printf("seeded %d songs and %d listens in %.1f s\n", kSongs, kListens,
                    seconds_since(start));
        // Opened afresh, as at start-up.
        auto db = init_database(root / "data");
        fs::create_directories(root / "target");

        start = std::chrono::steady_clock::now();
        auto result = batch_move_music_files(*db, paths, (root / "target").string());
        double took = seconds_since(start);
        auto carried = db->with([](sql::Connection& c) {
            auto st =
                c.prepare("SELECT COUNT(*) FROM play_history WHERE song_path LIKE '%/target/%'");
            st.step();
            return st.int64(0);
        });
        std::printf("batch move of %zu songs: %.3f s (goal: under 2 s); %lld listens followed\n",
                    result.moved_paths.size(), took, static_cast<long long>(carried));
        if (result.moved_paths.size() != static_cast<size_t>(kMoved) ||
            carried != static_cast<long long>(kListens) / kSongs * kMoved) {
            std::printf("unexpected result\n");
            status = 1;
        }
    }
    fs::remove_all(root);
    return status;
}
