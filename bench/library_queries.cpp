// Times every library command over the headless bridge against its bare SQL in the sqlite3
// shell, on one seeded library: 100,000 songs in 2,000 folders with 5,000 artists.
// Usage: build/bench_library_queries [path of tavro-player] [command]
//        (the player defaults to the one beside this program; a command name times that one only)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "database/database.h"
#include "music/library_catalogs.h"

// Seeds a throwaway library, starts the player headless on it, and times each command over HTTP
// next to equivalent SQL run by the sqlite3 shell on the same database file. The order matters:
// the data must be committed before the player starts, and the player announces its address in
// bridge.json, which main polls for. Each case carries both the command with its JSON arguments
// and the statements to compare it with. Results are medians of three runs, as wall time and as
// CPU time of the process doing the work. The player is stopped and waited for before its home
// directory is deleted.
extern char** environ;

namespace fs = std::filesystem;
using namespace tavro;

namespace {

// These multiply: 20 roots with 100 folders each give 2,000 folders, and 50 songs in each give
// 100,000 songs.
constexpr int kRoots = 20, kFoldersPerRoot = 100, kSongsPerFolder = 50, kArtists = 5000;

// Fills a new database under `data_dir`. The folders are really created on disk, but the tracks
// exist as rows alone. The generator has a fixed seed, so each run draws the same artists, titles
// and times, and timings from different runs compare the same data.
void seed(const fs::path& data_dir, const fs::path& music) {
    auto db = init_database(data_dir);
    db->with([&](sql::Connection& c) {
        // One transaction around all the inserts; without it SQLite would commit after each of the
        // more than 200,000 rows.
        sql::Transaction tx(c);
        std::mt19937 rng(7);
        {
            auto st = c.prepare("INSERT INTO artists (id, name) VALUES (?1, ?2)");
            for (int a = 1; a <= kArtists; ++a) {
                // A statement that has already run must be reset before SQLite accepts new
                // bindings, so each loop here starts with a reset.
                st.reset();
                st.bind(1, std::int64_t{a}).bind(2, fmt::format("Artist {:04}", a));
                st.run();
            }
        }
        auto song = c.prepare(
            "INSERT INTO songs (path, title, artist, artist_names, album, album_artist, duration, "
            "bitrate, sample_rate, bit_depth, format, track_number, added_at, file_modified_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 200, 320, 44100, 16, 'mp3', ?7, ?8, ?9)");
        auto credit = c.prepare(
            "INSERT INTO song_artists (song_id, artist_id, sort_order) VALUES (?1, ?2, 0)");
        auto folder = c.prepare("INSERT INTO library_folders (path, added_at) VALUES (?1, ?2)");
        for (int r = 0; r < kRoots; ++r) {
            auto root = music / fmt::format("lib{:02}", r);
            folder.reset();
            // Added times 1000 to 1019 are distinct, so ordering by added_at DESC has one answer:
            // lib19 first, lib00 last.
            folder.bind(1, std::string_view(root.string())).bind(2, std::int64_t{1000 + r});
            folder.run();
            for (int f = 0; f < kFoldersPerRoot; ++f) {
                auto dir = root / fmt::format("Album {:03}", f);
                fs::create_directories(dir);
                // One artist per folder, numbered 1 to 5,000 to match the ids inserted above. With
                // 2,000 folders at least 3,000 artists end up without a song, and an inner join
                // with song_artists leaves them out.
                int artist = static_cast<int>(rng() % kArtists) + 1;
                auto artist_name = fmt::format("Artist {:04}", artist);
                for (int k = 0; k < kSongsPerFolder; ++k) {
                    song.reset();
                    song.bind(1, (dir / fmt::format("{:02} Track.mp3", k)).string())
                        .bind(2, fmt::format("Song {} {}", rng() % 100000, k))
                        .bind(3, std::string_view(artist_name))
                        .bind(4, fmt::format("[\"{}\"]", artist_name))
                        .bind(5, fmt::format("Album {}-{}", r, f))
                        .bind(6, std::string_view(artist_name))
                        .bind(7, fmt::format("{:02}", k + 1))
                        .bind(8, std::int64_t{1600000000 +
                                              static_cast<std::int64_t>(rng() % 100000000)})
                        .bind(9, std::int64_t{1600000000 +
                                              static_cast<std::int64_t>(rng() % 100000000)});
                    song.run();
                    credit.reset();
                    // The row id is read straight after the song's insert, before a later insert
                    // can replace it.
                    credit.bind(1, c.last_insert_rowid()).bind(2, std::int64_t{artist});
                    credit.run();
                }
            }
        }
        tx.commit();
    });
}

// Starts a program and returns its pid, or -1 when it could not be started; the caller has to wait
// for it. The child sees exactly the variables in `env`, so an empty list means an empty
// environment. The program itself is still found, because posix_spawnp searches the PATH of the
// calling process. Without `stdin_path` the child inherits standard input.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const char* stdin_path = nullptr, const char* stdout_path = nullptr) {
    std::vector<char*> a, e;
    // The pointers refer to the caller's strings, which outlive the spawn call. Both arrays must
    // end in a null pointer.
    for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (stdin_path) posix_spawn_file_actions_addopen(&fa, 0, stdin_path, O_RDONLY, 0);
    // Truncating lets several runs write to the same file: each one starts empty, so no lines of
    // an earlier run are read again.
    posix_spawn_file_actions_addopen(&fa, 1, stdout_path ? stdout_path : "/dev/null",
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), e.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// One call read as a lean client reads it: the whole answer taken in 1 MiB pieces (the
// library client above reads in 4 KiB pieces and grows its body as they come). Returns the
// wall milliseconds, or a negative number when the answer is not a 200 with {"ok":...}.
double raw_post_ms(int port, const std::string& token, const std::string& command,
                   const std::string& body) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The clock starts before the connection is made, so a call includes connecting, sending and
    // reading to the end.
    auto start = std::chrono::steady_clock::now();
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    // "Connection: close" is what ends the read loop below: it doesn't look at the answer's
    // Content-Length but reads until the server closes the socket.
    const std::string request = fmt::format(
        "POST /invoke/{} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nX-Tavro-Token: {}\r\n"
        "Content-Type: application/json\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
        command, port, token, body.size(), body);
    // A partial write counts as a failure, which is enough for a request this small.
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return -1;
    }
    std::vector<char> piece(1 << 20);
    std::string head;
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = read(fd, piece.data(), piece.size());
        if (n <= 0) break;
        // Keeps just the start of the answer for the check below and drops the rest, so a large
        // body is not stored. At most 256 bytes are taken per read, and the status line and the
        // opening {"ok": must lie within what is kept.
        if (head.size() < 256) head.append(piece.data(), std::min<std::size_t>(n, 256));
        total += static_cast<std::size_t>(n);
    }
    close(fd);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const bool ok =
        head.rfind("HTTP/1.1 200", 0) == 0 && head.find("{\"ok\":") != std::string::npos;
    return ok && total > 0 ? ms : -1;
}

// The middle value of a sorted copy, so the caller's order stays as it was: {3, 1, 2} gives 2.
// With an even count it is the upper of the two middle values. The list must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Process CPU (user + system) in seconds, from /proc/<pid>/stat.
double process_cpu(pid_t pid) {
    std::ifstream in(fmt::format("/proc/{}/stat", pid));
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // The second field is the program name in parentheses and may itself hold spaces or
    // parentheses, so splitting starts after the last ')' and the blank that follows it.
    std::istringstream fields(all.substr(all.rfind(')') + 2));
    std::vector<std::string> f;
    for (std::string word; fields >> word;) f.push_back(word);
    // The list now begins at field 3 of the file, so user time (field 14) is f[11] and system time
    // (field 15) is f[12]. Both are in clock ticks: 250 + 50 ticks at 100 per second are 3.0
    // seconds. Differences smaller than one tick can't be seen.
    return (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Totals of one shell run, summed over all its statements.
struct ShellTime {
    double real = 0, cpu = 0;  // seconds
};

// Times of the statements in the sqlite3 shell (its own .timer, rows written to /dev/null):
// the median run by wall time, with its user + system time.
ShellTime shell_time(const fs::path& db, const std::vector<std::string>& statements,
                     const fs::path& work) {
    auto script = work / "bench.sql";
    {
        std::ofstream out(script);
        // Rows go to /dev/null so that storing them costs nothing, while the timer lines are
        // picked up from the shell's standard output, which spawn sends to bench.out.
        out << ".output /dev/null\n.timer on\n";
        for (const auto& s : statements) out << s << ";\n";
    }
    auto result = work / "bench.out";
    std::vector<ShellTime> runs;
    for (int i = 0; i < 3; ++i) {
        pid_t pid = spawn({"sqlite3", db.string()}, {}, script.c_str(), result.c_str());
        int status = 0;
        // The result file is complete only after the shell has exited, so the wait has to come
        // before the reading.
        waitpid(pid, &status, 0);
        std::ifstream in(result);
        std::string line;
        ShellTime total;
        while (std::getline(in, line)) {
            double real = 0, user = 0, sys = 0;
            // Lines of another form don't yield three numbers and are skipped. Two statements with
            // real times of 0.010 and 0.020 add up to 0.030 for the run.
            if (std::sscanf(line.c_str(), "Run Time: real %lf user %lf sys %lf", &real, &user,
                            &sys) == 3) {
                total.real += real;
                total.cpu += user + sys;
            }
        }
        runs.push_back(total);
    }
    // Sorting whole runs keeps the wall and CPU figures of the chosen run together, where two
    // separate medians could mix runs.
    std::sort(runs.begin(), runs.end(),
              [](const ShellTime& a, const ShellTime& b) { return a.real < b.real; });
    return runs[runs.size() / 2];
}

// One row of the table: `command` goes into the URL, `args` is sent as the JSON body, and `sql` is
// what the shell runs for comparison.
struct Case {
    std::string command;
    nlohmann::json args;
    std::vector<std::string> sql;  // the command's statements, parameters written in
};

// Writes a string as an SQL literal by doubling its single quotes, so O'Neil becomes 'O''Neil'.
// The shell script has no bound parameters, so values have to be written into the text this way.
std::string lit(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

}  // namespace

int main(int argc, char** argv) {
    fs::path binary = argc > 1 ? fs::path(argv[1])
                               : fs::canonical("/proc/self/exe").parent_path() / "tavro-player";
    const std::string only = argc > 2 ? argv[2] : "";
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X
    // characters.
    char tmpl[] = "/tmp/tavro-bench-XXXXXX";
    fs::path home = fs::canonical(mkdtemp(tmpl));
    // The player is started with HOME set to this temporary directory, so this path must be the
    // place where it looks for its data; both the seeded database and bridge.json are expected
    // here.
    fs::path data_dir = home / ".local/share/com.nuvix.tavroplayer";
    fs::path music = home / "music";
    fs::create_directories(home / "run");
    // A runtime directory named by XDG_RUNTIME_DIR must be accessible to its owner alone.
    fs::permissions(home / "run", fs::perms::owner_all);
    auto t0 = std::chrono::steady_clock::now();
    seed(data_dir, music);
    std::printf("seeded %d songs, %d folders, %d artists in %.1f s\n",
                kRoots * kFoldersPerRoot * kSongsPerFolder, kRoots * kFoldersPerRoot, kArtists,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    const fs::path db = data_dir / "library.db";

    // Port 0 leaves the choice of a free port to the system, so benchmark runs don't collide; the
    // real one is read from bridge.json.
    pid_t app = spawn({binary.string(), "--headless", "--port", "0"},
                      {"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + (home / "run").string()});
    nlohmann::json bridge;
    // Up to 400 tries 50 ms apart, so the player gets at least 20 seconds to start.
    for (int i = 0; i < 400 && bridge.is_null(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(data_dir / "bridge.json");
        if (in) bridge = nlohmann::json::parse(in, nullptr, false);
        // A file caught half written fails to parse without throwing, and resetting it to null
        // makes the loop try again.
        if (bridge.is_discarded()) bridge = nullptr;
    }
    if (bridge.is_null()) {
        std::fprintf(stderr, "the player did not start\n");
        return 1;
    }
    const std::string url = bridge["url"];
    const int port = std::stoi(url.substr(url.rfind(':') + 1));
    httplib::Client client("127.0.0.1", port);
    // Ten minutes, so a slow command is measured instead of being cut off.
    client.set_read_timeout(600);
    httplib::Headers headers{{"X-Tavro-Token", bridge["token"].get<std::string>()}};

    const std::string lib0 = (music / "lib00").string();
    const std::string album = (music / "lib00/Album 007").string();
    const std::string sub = lib0 + "/";
    const std::string up = lib0 + "0";
    const std::string subtree =
        fmt::format("path = {} OR (path >= {} AND path < {})", lit(lib0), lit(sub), lit(up));
    // Matches the folder itself and everything below it. '0' is the character right after '/' in
    // ASCII, so the paths from "Album 007/" up to but not including "Album 0070" are exactly those
    // that begin with "Album 007/". A bare prefix test without the slash would also take in a
    // sibling such as "Album 0071".
    const std::string album_sub = fmt::format("path = {0} OR (path >= {1} AND path < {2})",
                                              lit(album), lit(album + "/"), lit(album + "0"));
    // A missing or blank title sorts by the song's path instead, and case is ignored for ASCII
    // letters.
    const std::string title_order =
        "COALESCE(NULLIF(TRIM(songs.title), ''), songs.path) COLLATE NOCASE ASC";
    // The SQL has the argument values written in and must be kept in step with what each command
    // queries, or the ratio compares different work. Commands without arguments use json::object()
    // because an empty brace pair would be sent as null and not as {}. A command may appear more
    // than once with different arguments.
    std::vector<Case> cases = {
        {"get_library_songs_cached",
         nlohmann::json::object(),
         {"SELECT id, path, title, artist, artist_names, effective_artist_names, album, "
          "album_artist, album_key, is_various_artists_album, collapse_artist_credits, duration, "
          "cover_thumb_path, bitrate, sample_rate, bit_depth, format, container, codec, file_size, "
          "track_number, disc_number, added_at, file_modified_at FROM songs"}},
        {"get_library_song_paths_for_all_view",
         {{"sortMode", "title"}},
         {"SELECT songs.path FROM songs WHERE 1 = 1 ORDER BY " + title_order}},
        {"get_library_song_paths_for_all_view",
         {{"sortMode", "added_at"}, {"query", "song 12"}},
         {"SELECT songs.path FROM songs WHERE 1 = 1 AND ( LOWER(COALESCE(songs.title, '')) LIKE "
          "'%song 12%' OR LOWER(COALESCE(songs.artist, '')) LIKE '%song 12%' OR "
          "LOWER(COALESCE(songs.album, '')) LIKE '%song 12%' OR LOWER(COALESCE(songs.album_artist, "
          "'')) LIKE '%song 12%' OR LOWER(COALESCE(songs.path, '')) LIKE '%song 12%' OR EXISTS ( "
          "SELECT 1 FROM song_artists JOIN artists ON artists.id = song_artists.artist_id WHERE "
          "song_artists.song_id = songs.id AND LOWER(artists.name) LIKE '%song 12%' ) ) ORDER BY "
          "COALESCE(songs.added_at, 0) DESC, " +
          title_order}},
        {"get_library_song_paths_for_folder_view",
         {{"folderPath", album}, {"sortMode", "title"}},
         {"SELECT path, title, artist, artist_names, effective_artist_names, album, album_artist, "
          "added_at FROM songs WHERE " +
          album_sub}},
        {"get_library_folders",
         nlohmann::json::object(),
         {"SELECT path FROM library_folders ORDER BY added_at DESC", "SELECT path FROM songs"}},
        {"get_library_artist_catalog",
         nlohmann::json::object(),
         {"SELECT artists.name, COUNT(song_artists.song_id) AS song_count, COALESCE(( SELECT "
          "songs.path FROM song_artists AS nested_song_artists JOIN songs ON songs.id = "
          "nested_song_artists.song_id WHERE nested_song_artists.artist_id = artists.id ORDER BY "
          "songs.added_at DESC, songs.id ASC LIMIT 1 ), '') FROM artists JOIN song_artists ON "
          "song_artists.artist_id = artists.id GROUP BY artists.id, artists.name ORDER BY "
          "artists.name COLLATE NOCASE ASC"}},
        {"get_library_album_catalog", nlohmann::json::object(), {}},  // filled below
        {"get_library_song_paths_by_artist",
         {{"artistName", "artist 0042"}},
         {"SELECT songs.path FROM songs JOIN song_artists ON song_artists.song_id = songs.id JOIN "
          "artists ON artists.id = song_artists.artist_id WHERE artists.name = 'artist 0042' "
          "COLLATE NOCASE GROUP BY songs.id, songs.path ORDER BY " +
          title_order}},
        {"get_library_song_paths_by_album",
         {{"albumKey", "album 3-7::artist 0042"}},
         {"SELECT path FROM songs WHERE LOWER( COALESCE( NULLIF(TRIM(album_key), ''), "
          "COALESCE(NULLIF(TRIM(album), ''), 'Unknown') || '::' || "
          "COALESCE(NULLIF(TRIM(album_artist), ''), NULLIF(TRIM(artist), ''), 'Unknown') ) ) = "
          "LOWER('album 3-7::artist 0042') ORDER BY COALESCE(NULLIF(TRIM(title), ''), path) "
          "COLLATE NOCASE ASC"}},
        {"get_sidebar_folders",
         nlohmann::json::object(),
         {"SELECT path FROM sidebar_folders ORDER BY added_at DESC"}},
    };
    // The hierarchy: the root query, then per node (20 roots, 2,000 children) a count and a cover.
    {
        Case h{"get_library_hierarchy",
               nlohmann::json::object(),
               {"SELECT path FROM library_folders ORDER BY added_at DESC"}};
        for (int r = 0; r < kRoots; ++r) {
            auto root = (music / fmt::format("lib{:02}", r)).string();
            // Each root counts as a node along with its 100 folders, so 20 roots give 2,020 nodes.
            // With two statements per node and the root query, the case holds 4,041 statements.
            std::vector<std::string> nodes{root};
            for (int f = 0; f < kFoldersPerRoot; ++f)
                nodes.push_back(root + fmt::format("/Album {:03}", f));
            for (const auto& n : nodes) {
                auto cond = fmt::format("path = {} OR (path >= {} AND path < {})", lit(n),
                                        lit(n + "/"), lit(n + "0"));
                h.sql.push_back("SELECT COUNT(*) FROM songs WHERE " + cond);
                h.sql.push_back("SELECT path FROM songs WHERE " + cond +
                                " ORDER BY path ASC LIMIT 1");
            }
        }
        cases.push_back(std::move(h));
        // The children of one root: 100 folders with a count and a cover query each, so 200
        // statements. The root itself is not queried.
        Case ch{"get_folder_children", {{"folderPath", lib0}}, {}};
        for (int f = 0; f < kFoldersPerRoot; ++f) {
            auto n = lib0 + fmt::format("/Album {:03}", f);
            auto cond = fmt::format("path = {} OR (path >= {} AND path < {})", lit(n), lit(n + "/"),
                                    lit(n + "0"));
            ch.sql.push_back("SELECT COUNT(*) FROM songs WHERE " + cond);
            ch.sql.push_back("SELECT path FROM songs WHERE " + cond + " ORDER BY path ASC LIMIT 1");
        }
        cases.push_back(std::move(ch));
    }
    for (auto& c : cases) {
        // This statement comes from the program's own function instead of a copy here, so it can't
        // drift from it.
        if (c.command == "get_library_album_catalog") c.sql = {album_catalog_sql()};
    }

    // CPU time beside wall time: on a shared machine the wall clock counts other work too.
    std::printf("%-40s %-28s %10s %10s %7s %10s %10s %7s\n", "command", "arguments", "bridge ms",
                "shell ms", "ratio", "bridge cpu", "shell cpu", "ratio");
    for (const auto& c : cases) {
        // The name must match in full, and every case with that command runs, whatever its
        // arguments.
        if (!only.empty() && c.command != only) continue;
        std::vector<double> runs, cpu_runs;
        std::size_t bytes = 0;
        for (int i = 0; i < 3; ++i) {
            // The CPU reading is taken before the wall clock starts and again after it stops, so
            // reading /proc doesn't count as answer time. It covers the whole player, including
            // work it does in the background.
            const double cpu0 = process_cpu(app);
            auto start = std::chrono::steady_clock::now();
            auto res =
                client.Post("/invoke/" + c.command, headers, c.args.dump(), "application/json");
            runs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
            cpu_runs.push_back((process_cpu(app) - cpu0) * 1000.0);
            // The check comes after both times are stored, so a command that fails at once still
            // leaves one value for the medians below.
            if (!res || res->status != 200 || res->body.rfind("{\"ok\":", 0) != 0) {
                std::fprintf(stderr, "%s failed: %s\n", c.command.c_str(),
                             res ? res->body.substr(0, 200).c_str() : "no answer");
                break;
            }
            bytes = res->body.size();
        }
        double bridge_ms = median(runs), bridge_cpu = median(cpu_runs);
        auto shell = shell_time(db, c.sql, home);
        double shell_ms = shell.real * 1000.0, shell_cpu = shell.cpu * 1000.0;
        auto args = c.args.dump();
        // 25 characters and three dots fill the 28-character column exactly.
        if (args.size() > 28) args = args.substr(0, 25) + "...";
        auto ratio = [](double a, double b) {
            // A shell time of half a millisecond or less is too small to divide by, so a dash is
            // shown; 12 ms against 4 ms gives 3.00.
            return b > 0.5 ? fmt::format("{:.2f}", a / b) : std::string("-");
        };
        std::printf("%-40s %-28s %10.1f %10.1f %7s %10.1f %10.1f %7s  (%zu bytes)\n",
                    c.command.c_str(), args.c_str(), bridge_ms, shell_ms,
                    ratio(bridge_ms, shell_ms).c_str(), bridge_cpu, shell_cpu,
                    ratio(bridge_cpu, shell_cpu).c_str(), bytes);
        // Above 1 MiB the client's own small reads and growing body can weigh on the time, so the
        // call is measured again with the plain socket reader.
        if (bytes > (1u << 20)) {
            std::vector<double> raw;
            for (int i = 0; i < 3; ++i) {
                raw.push_back(raw_post_ms(port, bridge["token"].get<std::string>(), c.command,
                                          c.args.dump()));
            }
            // A failed read counts as -1 and sorts first, so {-1, 5, 6} still gives 5; "failed"
            // appears once two of the three reads fail.
            const double raw_ms = median(raw);
            std::printf("%-40s %-28s %10.1f %10.1f %7s\n", "  read in 1 MiB pieces", "", raw_ms,
                        shell_ms, raw_ms < 0 ? "failed" : ratio(raw_ms, shell_ms).c_str());
        }
        // Shows each row as soon as it is ready, even when the output goes to a pipe or a file.
        std::fflush(stdout);
    }
    kill(app, SIGTERM);
    int status = 0;
    // Waiting makes sure the player has exited before the directory that holds its database is
    // removed.
    waitpid(app, &status, 0);
    fs::remove_all(home);
    return 0;
}
