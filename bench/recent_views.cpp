// The recent and favourite pages on a large library: 100,000 songs whose files exist, at the
// depth of a real library (9 components: /tmp/<work>/home/listener/Music/<genre>/<artist>/
// <album>/<file>), with 1,000,000 listens (each with the 'recent' row that starting the song
// leaves), called as the commands call them, through the database lock.
// Usage: build/bench_recent_views [work folder [measure]]. The files and the seeded library are
// kept in the folder and the library is copied for each run; without a folder, everything goes
// to a new folder under /tmp, removed after. With a measure, only the lines whose names hold
// that text run.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/path_normalizer.h"
#include "base/paths.h"
#include "database/database.h"
#include "statistics/format_distributions.h"
#include "statistics/recent_favorite_catalogs.h"
#include "statistics/recent_history_edits.h"
#include "statistics/song_path_views.h"
#include "statistics/stat_time.h"

namespace fs = std::filesystem;
using namespace tavro;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSongs = 100000;
constexpr int kListens = 1000000;
constexpr int kArtists = 4000;
constexpr int kGenres = 12;
constexpr int kFavorites = 10000;
constexpr int kRemoved = 500;
// Three years in seconds, 94,608,000. Listens, added_at and file_modified_at are all spread over
// this span, ending at the time of seeding.
constexpr std::int64_t kSpan = 3 * 365 * 86400;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template <class F>
double median_ms(int runs, F&& f) {
    // Each call is timed on its own and the middle time is returned, so one slow run does not
    // shift the result. With 5 runs that is the third fastest. runs must be at least 1, since an
    // empty list has no middle.
    std::vector<double> v;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        f();
        v.push_back(ms_since(start));
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Twelve tracks to an album, two albums or so to an artist, each artist in one genre folder.
int album_of(int id) {
    // Ids start at 1, so album 0 holds the eleven songs 1 to 11 and album 1 holds 12 to 23. The
    // last song, 100000, falls in album 8333.
    return id / 12;
}
int artist_of(int id) {
    // The 8,334 albums wrap round the artists: album 4000 belongs to artist 0 again, which gives
    // artists 0 to 333 three albums and the rest two.
    return album_of(id) % kArtists;
}

// Every seventh artist has a name outside ASCII, so the searches and sorts meet ICU's
// lower-casing as a mixed library does.
std::string artist_name(int id) {
    const int a = artist_of(id);
    return a % 7 == 0 ? fmt::format("歌手 Ärtist {:04}", a) : fmt::format("Artist {:04}", a);
}

// The path depends on the folder and the id alone, so the files, the seeded rows and the lists
// passed to the measures agree without being stored. Song 100 is track 5 of album 8: "Genre
// 08/Artist 0008/Album 00008 (1998)/05 Song 100.flac". A change here must reach both the files and
// the seeded database.
std::string song_path(const fs::path& music, int id) {
    return fmt::format("{}/Genre {:02}/{}/Album {:05} ({})/{:02} Song {}.flac", music.string(),
                       artist_of(id) % kGenres, artist_name(id), album_of(id),
                       1990 + album_of(id) % 30, id % 12 + 1, id);
}

// Popular songs are played far more often: the square of a uniform draw skews toward low ids.
int pick_song(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    double x = u(rng);
    // A draw of 0.5 gives 0.25 * 99999, cut to 24999, so id 25000: half of the picks land in the
    // first quarter of the songs. The draw stays below 1, so the result lies within the valid ids,
    // from 1 to 99999.
    return 1 + static_cast<int>(x * x * (kSongs - 1));
}

void create_files(const fs::path& music) {
    for (int id = 1; id <= kSongs; ++id) {
        fs::path p = song_path(music, id);
        fs::create_directories(p.parent_path());
        std::ofstream out(p);
        out << "x";
        // The byte sits in the stream's buffer until the flush, so a full disk shows up here. Left
        // to the destructor, the failure would go unnoticed. A file that could not be opened fails
        // this test too.
        if (!out.flush()) throw std::runtime_error("cannot write " + p.string());
    }
}

void seed(DbState& db, const fs::path& music, std::int64_t now) {
    db.with([&](sql::Connection& c) {
        // One transaction covers the songs and the two million history rows, so the database does
        // not commit after each insert. Nothing is kept without the commit at the end.
        sql::Transaction tx(c);
        auto song = c.prepare(
            "INSERT INTO songs (id, path, title, artist, effective_artist_names, album, "
            "album_artist, duration, format, codec, container, bit_depth, sample_rate, bitrate, "
            "added_at, file_modified_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
            "?12, ?13, ?14, ?15, ?16)");
        // The fixed seed makes each seeding draw the same durations, ages and listens; what
        // differs is `now`, from which the times are counted back.
        std::mt19937_64 rng(11);
        for (int id = 1; id <= kSongs; ++id) {
            const auto artist = artist_name(id);
            // Every fourth song is stored as MP3 although its path ends in .flac. The files hold
            // one byte and no audio, so the format columns are whatever is bound here.
            const bool lossy = id % 4 == 0;
            song.reset();
            // The remainders vary the rows in a repeatable way: each fifth song names a guest in
            // its artist list, each third has no album artist and is 24 bit at 96 kHz. They
            // overlap, so song 60 is all of these and an MP3 as well.
            song.bind(1, std::int64_t{id})
                .bind(2, song_path(music, id))
                .bind(3, fmt::format("Song {}", id))
                .bind(4, artist)
                .bind(5, id % 5 == 0 ? fmt::format(R"(["{}", "Guest {}"])", artist, id % 97)
                                     : std::string("[]"))
                .bind(6, fmt::format("Album {:05}", album_of(id)))
                .bind(7, id % 3 == 0 ? std::string() : artist)
                .bind(8, std::int64_t{120 + static_cast<std::int64_t>(rng() % 300)})
                .bind(9, lossy ? "mp3" : "flac")
                .bind(10, lossy ? "mp3" : "flac")
                .bind(11, lossy ? "mp3" : "flac")
                .bind(12, std::int64_t{id % 3 == 0 ? 24 : 16})
                .bind(13, std::int64_t{id % 3 == 0 ? 96000 : 44100})
                .bind(14, std::int64_t{lossy ? 320 : 900})
                .bind(15, now - static_cast<std::int64_t>(rng() % kSpan))
                .bind(16, now - static_cast<std::int64_t>(rng() % kSpan));
            song.run();
        }
        auto row = c.prepare(
            "INSERT INTO play_history (song_path, song_id, played_at, played_seconds, event) "
            "VALUES (?1, ?2, ?3, ?4, ?5)");
        std::vector<std::int64_t> times(kListens);
        // Times run from now - kSpan to now - 1. They are sorted below so that the rows go in from
        // oldest to newest, with ids rising with time as in a history that grew by playing.
        for (auto& t : times) t = now - kSpan + static_cast<std::int64_t>(rng() % kSpan);
        std::sort(times.begin(), times.end());
        for (auto t : times) {
            int id = pick_song(rng);
            auto path = song_path(music, id);
            row.reset();
            // A listen becomes two rows for the same song: a 'recent' one five seconds earlier
            // with nothing played, then the 'play' one at t with 10 to 309 seconds.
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
        tx.commit();
    });
}

// Distinct random songs.
std::vector<int> distinct_songs(std::mt19937_64& rng, int n) {
    // Shuffling all ids and keeping the first n rules out repeats without checking for them. n
    // must not exceed kSongs, because a longer resize would add zeros, which are no song's id. The
    // full shuffle is paid even for a small n.
    std::vector<int> ids(kSongs);
    for (int i = 0; i < kSongs; ++i) ids[i] = i + 1;
    std::shuffle(ids.begin(), ids.end(), rng);
    ids.resize(n);
    return ids;
}

}  // namespace

int main(int argc, char** argv) {
    // Line buffering shows each result as soon as its measure ends, also when the output goes to a
    // pipe or a file. It has to be set before anything is printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    fs::path work;
    bool remove = false;
    if (argc > 1) {
        work = fs::absolute(argv[1]);
        fs::create_directories(work);
    } else {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/tavro-bench-recent-XXXXXX";
        work = mkdtemp(tmpl);
        remove = true;
    }
    // canonical needs an existing folder, so it comes after both branches. The stored paths are
    // built from the result and therefore hold no symbolic link from the work folder's own path.
    work = fs::canonical(work);
    const auto music = work / "home" / "listener" / "Music";
    const auto seeded = work / "seeded", run = work / "run";
    auto start = Clock::now();
    // A folder left by an older layout of this benchmark is made again.
    if (!fs::exists(seeded / "library.db") || !fs::exists(song_path(music, kSongs))) {
        // The rows hold the paths of the files, so both are made again when either is missing.
        fs::remove_all(seeded);
        fs::remove_all(work / "home");
        create_files(music);
        auto fresh = init_database(seeded);
        seed(*fresh, music, unix_now_seconds());
        // The database is released before the copy below, which takes library.db alone and no file
        // beside it.
        fresh.reset();
        std::printf("created %d files and seeded %d listens (with their 'recent' rows) in %.1f s\n",
                    kSongs, kListens, ms_since(start) / 1000);
    }
    // The last measures delete and add history rows. They work on this copy, so the seeded library
    // is the same for the next run.
    fs::remove_all(run);
    fs::create_directories(run);
    fs::copy_file(seeded / "library.db", run / "library.db");
    auto db = init_database(run);
    const auto sample = song_path(music, 1);
    // An absolute path has as many slashes as components, so counting slashes gives the depth.
    std::printf("paths such as %s (%zu components)\n", sample.c_str(),
                static_cast<size_t>(std::count(sample.begin(), sample.end(), '/')));

    std::printf("%-52s %10s %8s\n", "measure", "ms", "goal ms");
    // The median of `runs` calls, when the name holds the filter text (all by default).
    const std::string filter = argc > 2 ? argv[2] : "";
    auto measure = [&](const std::string& what, const char* goal, int runs, auto&& f) {
        // An empty filter is found at position 0 of any name, which is why leaving the argument
        // out runs everything. The goal is printed beside the time and not compared with it.
        if (what.find(filter) == std::string::npos) return;
        std::printf("%-52s %10.1f %8s\n", what.c_str(), median_ms(runs, f), goal);
    };

    // The lists are built before the filter is applied, so a given song has the same place in them
    // whichever measures are chosen.
    std::mt19937_64 rng(7);
    std::vector<std::string> favorites;
    for (int id : distinct_songs(rng, kFavorites)) favorites.push_back(song_path(music, id));
    std::vector<RecentHistoryImportEntry> recent;
    for (int i = 0; i < kFavorites; ++i) {
        // Unlike the favourites, these picks may repeat a song, as a history does. The entries go
        // back one minute at a time, so 10,000 of them cover about seven days, newest first.
        recent.push_back({song_path(music, pick_song(rng)), unix_now_seconds() - i * 60});
    }
    std::vector<PlaylistImportItem> playlists;
    for (int p = 0; p < 50; ++p) {
        PlaylistImportItem item{fmt::format("p{}", p), fmt::format("Playlist {}", p), {}};
        // Songs are distinct within a playlist but may be shared between playlists.
        for (int id : distinct_songs(rng, 200)) item.song_paths.push_back(song_path(music, id));
        playlists.push_back(std::move(item));
    }

    measure("normalize_path of 10,000 favourites (one by one)", "-", 5, [&] {
        for (const auto& p : favorites) (void)normalize_path(p);
    });
    measure("PathNormalizer over the same 10,000", "-", 5, [&] {
        // The normalizer is made inside the timed call, so its construction counts and nothing it
        // holds passes from one run to the next.
        PathNormalizer n;
        for (const auto& p : favorites) (void)n.normalize(p);
    });
    for (auto [mode, name] : {std::pair{SongPathSortMode::Title, "title"},
                              std::pair{SongPathSortMode::Artist, "artist"},
                              std::pair{SongPathSortMode::AddedAt, "added_at"}}) {
        measure(fmt::format("get_favorite_song_paths_view 10,000, {}", name), "250", 5, [&] {
            get_favorite_song_paths_view(*db, favorites, {std::nullopt, mode}, std::nullopt,
                                         std::nullopt);
        });
        measure(fmt::format("get_recent_song_paths_view 10,000, {}", name), "250", 5, [&] {
            get_recent_song_paths_view(*db, recent, {std::nullopt, mode});
        });
    }
    // The stored names have a capital Ä, so matching this query takes a comparison that ignores
    // case beyond ASCII.
    measure("get_favorite_song_paths_view 10,000, query \"ärtist\"", "250", 5, [&] {
        get_favorite_song_paths_view(*db, favorites,
                                     {std::string("ärtist"), SongPathSortMode::Title}, std::nullopt,
                                     std::nullopt);
    });
    // artist_name takes a song id: song 7 is in album 0, so the filter is the non-ASCII name
    // ending in 0000.
    measure("get_favorite_song_paths_view 10,000, artist filter", "250", 5, [&] {
        get_favorite_song_paths_view(*db, favorites, {std::nullopt, SongPathSortMode::Title},
                                     std::string("artist"), artist_name(7));
    });
    measure("get_favorite_album_catalog 10,000", "250", 5,
            [&] { get_favorite_album_catalog(*db, favorites); });
    measure("get_favorite_artist_catalog 10,000", "250", 5,
            [&] { get_favorite_artist_catalog(*db, favorites); });
    measure("get_recent_album_catalog 10,000", "-", 5,
            [&] { get_recent_album_catalog(*db, recent); });
    measure("get_recent_playlist_catalog 50 x 200, 10,000 recent", "-", 5,
            [&] { get_recent_playlist_catalog(playlists, recent); });
    measure("get_format_distribution", "-", 5, [&] { db->with(get_format_distribution); });
    measure("get_quality_distribution", "-", 5, [&] { db->with(get_quality_distribution); });
    // Each run removes other songs, so every run deletes rows.
    measure("remove_from_recent_history 500 paths", "1000", 3, [&] {
        // The list is drawn inside the timed call, so the shuffle and the building of 500 paths
        // are part of the printed time.
        std::vector<std::string> paths;
        for (int id : distinct_songs(rng, kRemoved)) paths.push_back(song_path(music, id));
        remove_from_recent_history(*db, paths);
    });
    const std::vector<RecentHistoryImportEntry> legacy(recent.begin(), recent.begin() + 5000);
    // Each run imports the same entries, so the second and third meet a history that has already
    // been given them.
    measure("import_recent_history 5,000 entries", "-", 3,
            [&] { import_recent_history(*db, legacy); });
    // This comes last and runs once: it empties the history the other measures need, and a second
    // run would have nothing left to clear.
    measure("clear_recent_history (about 1,000,000 rows)", "-", 1,
            [&] { clear_recent_history(*db); });

    // The database is closed before its folder may be deleted. Only a folder made by this program
    // is removed; one named by the user stays for later runs.
    db.reset();
    if (remove) fs::remove_all(work);
    return 0;
}
