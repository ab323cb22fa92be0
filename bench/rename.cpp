// The rename preview of a folder of 2,000 tagged MP3s (small tags, no pictures), warm cache,
// in mode "auto" with a template of every placeholder and both rules. Goal: under 1 s.
// Usage: bench_rename [scratch folder] (default: /tmp)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "audio_templates.h"
#include "toolbox/rename_preview.h"

namespace fs = std::filesystem;

namespace {

// With an odd number of runs, index kRuns / 2 of the sorted times is the true median: the fourth
// of seven.
constexpr int kFiles = 2000, kRuns = 7;

}  // namespace

int main(int argc, char** argv) {
    fs::path base = argc > 1 ? fs::path(argv[1]) : fs::path("/tmp");
    std::string tmpl = (base / "tavro-bench-rename-XXXXXX").string();
    // mkdtemp fills in the X's within the string itself, so tmpl holds the real folder name from
    // here on.
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = fs::canonical(tmpl);
    int status = 0;
    if (!tavro::bench::make_audio_templates(root / "templates")) {
        std::fprintf(stderr, "could not generate the templates\n");
        status = 1;
    } else {
        const fs::path folder = root / "album";
        fs::create_directories(folder);
        for (int i = 0; i < kFiles; ++i) {
            // The copies share one template's tags and differ in name alone. The first is "0001 -
            // [Hi-Res] Track 0.mp3", as the leading number counts from 1 and the last from 0.
            fs::copy_file(root / "templates" / "t.mp3",
                          folder / fmt::format("{:04} - [Hi-Res] Track {}.mp3", i + 1, i));
        }
        const tavro::RenameConfig config{"auto", "{track}. {artist} - {title} ({album}, {year})",
                                         true, true};
        const std::string rootPath = folder.string();
        // This call is not timed; it reads the files once so that the timed runs find them in the
        // page cache.
        std::size_t rows = tavro::preview_rename(rootPath, config).size();  // warms the cache
        std::vector<double> times;
        for (int run = 0; run < kRuns; ++run) {
            const auto t0 = std::chrono::steady_clock::now();
            rows = tavro::preview_rename(rootPath, config).size();
            times.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        std::sort(times.begin(), times.end());
        std::printf(
            "preview_rename of %d MP3s: %zu rows, median %.3f s, best %.3f s, worst %.3f s"
            " (%d runs; goal under 1 s)\n",
            kFiles, rows, times[kRuns / 2], times.front(), times.back(), kRuns);
        // A wrong row count makes the program fail, since its times would describe other work.
        // Missing the goal does not.
        if (rows != static_cast<std::size_t>(kFiles)) status = 1;
    }
    // Reached with or without templates, so a failed generation also leaves no scratch folder.
    fs::remove_all(root);
    return status;
}
