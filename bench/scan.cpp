// Folder scan timings on generated files: first scan, unchanged rescan, 1% changed.
// Usage: bench_scan [file count]   (ffmpeg must be on /usr/bin)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "database/database.h"
#include "music/scanner/scan_core.h"
#include "music/utils.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace tavro;

namespace {

bool run_ffmpeg(const std::string& out) {
    std::vector<std::string> args{"/usr/bin/ffmpeg",
                                  "-hide_banner",
                                  "-loglevel",
                                  "error",
                                  "-y",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "sine=frequency=440:duration=2",
                                  "-metadata",
                                  "title=Bench",
                                  "-metadata",
                                  "artist=Singer",
                                  "-metadata",
                                  "album=Album",
                                  out};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double cpu_seconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
           (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

long peak_rss_kib() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

void measure(const char* label, std::size_t files, DbState& db, const std::string& root) {
    double cpu0 = cpu_seconds();
    auto t0 = std::chrono::steady_clock::now();
    auto songs = sync_folder_songs(nullptr, root, db, 1, 1);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double cpu = cpu_seconds() - cpu0;
    std::printf(
        "%-16s %6zu songs  wall %8.3f s  %9.0f files/s  cpu %7.3f ms/file  peak RSS %6.1f MB\n",
        label, songs.size(), wall, files / wall, cpu * 1000 / files, peak_rss_kib() / 1024.0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t count = argc > 1 ? std::stoul(argv[1]) : 10000;
    std::string tmpl = (fs::temp_directory_path() / "tavro-bench-scan-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    const std::string base = normalize_path(tmpl);
    const std::string root = base + "/music";
    fs::create_directories(base + "/src");
    fs::create_directories(base + "/data");
    const char* exts[] = {"mp3", "flac", "ogg", "m4a", "wav"};
    std::vector<std::string> sources;
    for (auto* ext : exts) {
        sources.push_back(base + "/src/s." + ext);
        if (!run_ffmpeg(sources.back())) {
            std::fprintf(stderr, "ffmpeg failed for %s\n", ext);
            return 1;
        }
    }
    std::vector<std::string> files;
    for (std::size_t i = 0; i < count; ++i) {
        auto dir = root + "/artist" + std::to_string(i % 50) + "/album" + std::to_string(i % 7);
        fs::create_directories(dir);
        files.push_back(dir + "/track" + std::to_string(i) + "." + exts[i % 5]);
        fs::copy_file(sources[i % 5], files.back());
    }
    auto db = init_database(base + "/data");

    measure("first scan", count, *db, root);
    measure("unchanged", count, *db, root);
    for (std::size_t i = 0; i < count; i += 100) {
        std::ofstream(files[i], std::ios::app | std::ios::binary) << '\0';
    }
    measure("1% changed", count, *db, root);
    fs::remove_all(base);
    return 0;
}
