/*
 * Empties the cover folder on request and trims it to a size limit in the background. Trimming
 * works on one snapshot of the folder, sorted by access time, and deletes from the old end until
 * the running total fits. Clearing reports its first error, while trimming passes over entries it
 * cannot delete.
 */
#include "music/covers_prune.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "base/os_error.h"
#include "host/app.h"
#include "music/covers_store.h"

namespace tavro {

namespace fs = std::filesystem;

std::optional<std::string> clear_cover_cache_dir(const fs::path& dir) {
    std::error_code ec;
    (void)fs::status(dir, ec);
    // A folder whose status cannot be read, such as a missing one, counts as already clear.
    if (ec) return std::nullopt;
    fs::directory_iterator it(dir, ec);
    if (ec) return os_error_text(ec);
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return os_error_text(ec);
        bool regular = it->is_regular_file(ec);
        if (ec) return os_error_text(ec);
        if (!regular) continue;
        fs::remove(it->path(), ec);
        if (ec) return os_error_text(ec);
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops and the error
    // is seen only here.
    if (ec) return os_error_text(ec);
    return std::nullopt;
}

std::vector<CoverCacheFile> list_cover_cache(const fs::path& dir) {
    std::vector<CoverCacheFile> files;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return files;
    auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        CoverCacheFile f;
        f.path = it->path();
        f.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
        // An access time of exactly zero is taken as now, which sorts the entry among the newest
        // instead of making it the first to go.
        f.accessed_ns =
            st.st_atim.tv_sec == 0 && st.st_atim.tv_nsec == 0
                ? now
                : static_cast<std::int64_t>(st.st_atim.tv_sec) * 1000000000 + st.st_atim.tv_nsec;
        files.push_back(std::move(f));
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const auto& a, const auto& b) { return a.accessed_ns < b.accessed_ns; });
    return files;
}

void prune_cover_cache(const fs::path& dir, std::uint64_t limit) {
    std::error_code ec;
    fs::directory_iterator probe(dir, ec);
    if (ec) return;
    auto files = list_cover_cache(dir);
    std::uint64_t total = 0;
    for (const auto& f : files) total += f.size;
    if (total <= limit) return;
    std::fputs(fmt::format("缓存清理开始: 当前 {} MB\n", total / 1048576).c_str(), stdout);
    std::fflush(stdout);
    for (const auto& f : files) {
        // With a limit of 100 and sizes 60, 50, 30 from the oldest, the total of 140 drops to 80
        // after one deletion and the rest stay.
        if (total <= limit) break;
        // Folders are not removed: deleting "as a file" fails on them.
        if (fs::is_directory(fs::symlink_status(f.path, ec))) continue;
        if (fs::remove(f.path, ec) && !ec) total -= std::min(total, f.size);
    }
    std::fputs(fmt::format("缓存清理结束: 剩余 {} MB\n", total / 1048576).c_str(), stdout);
    std::fflush(stdout);
}

void start_cover_cache_pruner(App& app) {
    // The path is worked out before the thread starts and copied into it, so the detached thread
    // never touches the App.
    fs::path dir = covers_dir(app);
    std::thread([dir] { prune_cover_cache(dir, COVER_CACHE_LIMIT); }).detach();
}

}  // namespace tavro
