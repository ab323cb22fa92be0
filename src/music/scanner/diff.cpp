#include "music/scanner/diff.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "base/errors.h"
#include "music/scanner/progress.h"
#include "support/icu/unicode_text.h"

namespace tavro {

namespace {

bool blank(std::string_view s) {
    return trim_unicode_whitespace_view(s).empty();
}

bool unchanged(const StoredSong& stored, const ScanCandidate& c) {
    std::optional<std::int64_t> mtime;
    if (c.mtime) mtime = static_cast<std::int64_t>(*c.mtime);
    if (stored.stored_mtime != mtime || stored.stored_size != c.size) return false;
    const SongRecord& s = stored.song;
    bool has_format = !blank(s.format) || (s.container && !blank(*s.container));
    return has_format && !needs_metadata_refresh(s);
}

std::size_t available_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return static_cast<std::size_t>(CPU_COUNT(&set));
}

// Parses every job on `workers` threads; each result goes to `store(i, result)` for jobs[i],
// called on the worker that parsed it.
template <typename Store>
void parse_all(const std::vector<ParseJob>& jobs, std::size_t workers, ScanReporter* reporter,
               const ParseFn& parse, const Store& store) {
    std::atomic<std::size_t> next{0};
    std::exception_ptr fault;
    std::atomic<bool> stop{false};
    std::mutex fault_mutex;
    auto work = [&] {
        try {
            for (;;) {
                if (stop.load()) return;
                std::size_t i = next.fetch_add(1);
                if (i >= jobs.size()) return;
                store(i, parse(jobs[i]));
                if (reporter) reporter->report_parsed_one(jobs.size());
            }
        } catch (...) {
            std::lock_guard l(fault_mutex);
            if (!fault) fault = std::current_exception();
            stop.store(true);
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(workers);
    std::string pool_error;
    try {
        for (std::size_t t = 0; t < workers; ++t) threads.emplace_back(work);
    } catch (const std::system_error& e) {
        pool_error = e.what();
        stop.store(true);
    }
    for (auto& t : threads) t.join();
    if (!pool_error.empty()) throw CommandError(pool_error);
    if (fault) std::rethrow_exception(fault);
}

}  // namespace

bool needs_metadata_refresh(const SongRecord& s) {
    auto artist = trim_unicode_whitespace_view(s.artist);
    auto album = trim_unicode_whitespace_view(s.album);
    return artist.empty() || artist == "未知歌手" || album.empty() || album == "未知专辑" ||
           s.artist_names.empty() || blank(s.album_artist) || blank(s.album_key) ||
           blank(s.title) || s.duration == 0;
}

std::size_t parse_worker_count(std::size_t jobs, std::size_t processors) {
    if (jobs < 2) return 1;
    std::size_t n;
    if (processors == 0) {
        n = 3;
    } else if (processors <= 8) {
        n = processors - 1;
    } else {
        n = processors - 2;
    }
    n = std::max<std::size_t>(n, 1);
    return std::min(n, jobs);
}

std::size_t parse_worker_count(std::size_t jobs) {
    return parse_worker_count(jobs, jobs < 2 ? 1 : available_processors());
}

FolderDiff diff_folder(const std::string& folder, FolderSongIndex index, ScanReporter* reporter,
                       const DiffServices& services) {
    if (reporter) reporter->report_collecting(0, 0, "正在扫描文件夹");
    auto candidates = collect_candidates(folder, [&](std::size_t k) {
        if (reporter && (k == 1 || k % 200 == 0)) {
            reporter->report_collecting(k, 0, fmt::format("已发现 {} 首候选歌曲", k));
        }
    });
    const std::size_t n = candidates.size();
    if (reporter) {
        reporter->report_collecting(n, n, fmt::format("已完成文件收集，共 {} 首候选歌曲", n));
    }

    // Each song goes straight to its place in walk order, a parsed one from the worker that
    // parsed it; an unchanged one is moved from the index into its place as the place is made,
    // and nothing else is done for it. Only the places of the files to parse are made empty.
    FolderDiff diff;
    diff.all.reserve(n);
    std::vector<char> filled(n, 0);  // one byte each: workers write their own places
    std::vector<ParseJob> jobs;
    for (auto& c : candidates) {
        const std::size_t place = diff.all.size();
        auto node = index.extract(c.normalized_path);
        if (!node.empty() && unchanged(node.mapped(), c)) {
            diff.all.push_back(std::move(node.mapped().song));
            filled[place] = 1;
            continue;
        }
        diff.all.emplace_back();
        jobs.push_back(ParseJob{std::move(c.path), std::move(c.normalized_path),
                                std::move(c.extension), place, node.empty()});
    }

    if (reporter) reporter->report_parsing_started(jobs.size());
    if (!jobs.empty()) {
        parse_all(jobs, parse_worker_count(jobs.size()), reporter, services.parse,
                  [&](std::size_t i, std::optional<SongRecord> song) {
                      if (!song) return;
                      diff.all[jobs[i].index] = std::move(*song);
                      filled[jobs[i].index] = 1;
                  });
        // Files that gave no record leave their places; a job's index becomes its place in
        // the kept list, or n when it gave nothing.
        std::vector<std::size_t> kept_at(n, n);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!filled[i]) continue;
            if (kept != i) diff.all[kept] = std::move(diff.all[i]);
            kept_at[i] = kept++;
        }
        diff.all.resize(kept);
        for (auto& job : jobs) job.index = kept_at[job.index];
    }
    diff.deleted_paths.reserve(index.size());
    for (auto& [path, stored] : index) diff.deleted_paths.push_back(path);

    if (services.group) services.group(diff.all);
    // New and changed songs are written as grouped, in walk order.
    const auto fresh = static_cast<std::size_t>(
        std::count_if(jobs.begin(), jobs.end(), [](const ParseJob& j) { return j.is_new; }));
    diff.new_songs.reserve(fresh);
    diff.updated_songs.reserve(jobs.size() - fresh);
    for (const auto& job : jobs) {
        if (job.index == n) continue;
        (job.is_new ? diff.new_songs : diff.updated_songs).push_back(diff.all[job.index]);
    }
    diff.found_candidates = n > 0;
    return diff;
}

}  // namespace tavro
