// Parser throughput over 5,000 generated files of mixed formats, warm cache: files per second
// and CPU per file on one thread and on all cores.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio_templates.h"
#include "music/scanner/parser.h"

namespace fs = std::filesystem;

namespace {

// CPU time of the whole process, summed over its threads, so with several threads busy the
// difference between two readings can exceed the wall time.
double cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct Run {
    double wall, cpu;
};

// The threads share one counter: next++ gives each index to a single thread, and a thread stops
// once it draws an index past the end. Faster threads thus take more files, with no fixed split
// beforehand. The wall time includes starting and joining the threads.
Run run(const std::vector<fs::path>& files, unsigned threads) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> parsed{0};
    const double cpu0 = cpu_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (std::size_t i; (i = next++) < files.size();) {
                const auto& f = files[i];
                // Drops the dot, so .mp3 becomes mp3; substr(1) throws on an empty extension, so
                // each file needs one.
                std::string ext = f.extension().string().substr(1);
                if (tavro::parse_audio_file(f, f.string(), ext)) ++parsed;
            }
        });
    }
    for (auto& t : pool) t.join();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // A shortfall is only printed; the exit code and the file count behind the rates stay the
    // same.
    if (parsed != files.size())
        std::fprintf(stderr, "only %zu of %zu parsed\n", parsed.load(), files.size());
    return {wall, cpu_seconds() - cpu0};
}

}  // namespace

int main() {
    const fs::path root =
        fs::temp_directory_path() / ("tavro-bench-parse-" + std::to_string(getpid()));
    const fs::path templates = root / "templates";
    if (!tavro::bench::make_audio_templates(templates)) {
        std::fprintf(stderr, "could not generate the templates\n");
        return 1;
    }
    const char* names[] = {"t.mp3",  "id3.mp3", "t.m4a",    "alac.m4a", "t.aac",
                           "t.flac", "t.ogg",   "opus.ogg", "pcm.wav",  "t.aiff"};
    std::vector<fs::path> files;
    constexpr int kFiles = 5000;
    for (int i = 0; i < kFiles; ++i) {
        // The ten templates take turns, giving 500 copies of each, with 100 files to a folder:
        // file 250 becomes d2/250_t.mp3.
        const fs::path src = templates / names[i % std::size(names)];
        const fs::path dir = root / ("d" + std::to_string(i / 100));
        fs::create_directories(dir);
        fs::path dst = dir / (std::to_string(i) + "_" + src.filename().string());
        fs::copy_file(src, dst, fs::copy_options::overwrite_existing);
        files.push_back(dst);
    }
    run(files, 1);  // warm the page cache
    // hardware_concurrency may return 0 when the count is unknown, and a run with 0 threads would
    // parse nothing.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned threads : {1u, cores}) {
        Run r = run(files, threads);
        std::printf("%2u thread(s): %.0f files/s, %.3f ms CPU per file, wall %.2f s\n", threads,
                    files.size() / r.wall, r.cpu * 1000 / files.size(), r.wall);
    }
    fs::remove_all(root);
    return 0;
}
