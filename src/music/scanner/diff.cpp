/*
 * Compares the files found in a folder with the songs stored for it, and parses only those that
 * are new or changed. Unchanged stored songs are swapped into walk order, worker threads put
 * parsed songs into the remaining places, and places without a record are squeezed out. Grouping
 * then runs over the finished list, and the songs to insert or update are named by their position
 * in it. Workers share that list and a flag per place, but each job has its own place, so only the
 * first exception needs a lock.
 */
#include "music/scanner/diff.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "base/errors.h"
#include "music/scanner/progress.h"
#include "support/icu/unicode_text.h"

namespace tavro {

namespace {

bool blank(std::string_view s) {
    return trim_unicode_whitespace_view(s).empty();
}

bool unchanged(const SongRecord& s, const StoredStamp& stamp, const ScanCandidate& c) {
    std::optional<std::int64_t> mtime;
    if (c.mtime) mtime = static_cast<std::int64_t>(*c.mtime);
    // Time and size must both match, and a candidate without a time matches no stored number. Even
    // then, a record without a format or with gaps in its metadata is parsed again.
    if (stamp.mtime != mtime || stamp.size != c.size) return false;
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
                // Each index is handed out once, so no two workers store the same job.
                std::size_t i = next.fetch_add(1);
                if (i >= jobs.size()) return;
                store(i, parse(jobs[i]));
                if (reporter) reporter->report_parsed_one(jobs.size());
            }
        } catch (...) {
            // An exception leaving a thread would end the process, so the first is kept and
            // rethrown after the join; the other workers finish the file they hold and stop.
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
        // Threads already running must still be joined, since destroying a joinable thread ends
        // the process. They are told to stop, and this error then goes ahead of any parse fault.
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

// One or two processors are left free where possible: 8 give 7 workers, 9 also give 7, and 1 still
// gives 1. From two jobs on, the count is also capped by the jobs.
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

std::vector<ScanCandidate> collect_folder(const std::string& folder, ScanReporter* reporter) {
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
    return candidates;
}

FolderDiff diff_folder(const std::string& folder, FolderSongIndex index, ScanReporter* reporter,
                       const DiffServices& services) {
    auto diff =
        diff_candidates(collect_folder(folder, reporter), std::move(index), reporter, services);
    // Copied only now, since grouping may have altered the album fields of any song.
    for (std::size_t p : diff.new_places) diff.new_songs.push_back(diff.all[p]);
    for (std::size_t p : diff.updated_places) diff.updated_songs.push_back(diff.all[p]);
    return diff;
}

FolderDiff diff_candidates(std::vector<ScanCandidate> candidates, FolderSongIndex index,
                           ScanReporter* reporter, const DiffServices& services) {
    const std::size_t n = candidates.size();

    // The stored songs are put into walk order where they stand: each unchanged one is
    // swapped into its place, and nothing else is done for it. The places of the files to
    // parse keep whatever lands there until a parsed song replaces it.
    FolderDiff diff;
    std::vector<SongRecord> places = std::move(index.songs);
    const std::size_t stored = places.size();
    constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);
    std::vector<std::size_t> target(std::max(n, stored), kNoPlace);  // by stored position
    std::vector<char> filled(n, 0);  // one byte each: workers write their own places
    std::vector<ParseJob> jobs;
    {
        // The keys are views into the stored paths, so the block ends the map before the swaps
        // below move those strings.
        std::unordered_map<std::string_view, std::size_t> at;
        at.reserve(stored);
        for (std::size_t j = 0; j < stored; ++j) at.emplace(places[j].path, j);
        std::vector<char> matched(stored, 0);
        for (std::size_t place = 0; place < n; ++place) {
            auto& c = candidates[place];
            auto it = at.find(c.normalized_path);
            // The walk gives each path once; a repeated one would be new.
            const bool found = it != at.end() && !matched[it->second];
            if (found) {
                const std::size_t j = it->second;
                // Marked even when the file has changed, so that its path is not listed as deleted
                // and its job counts as an update.
                matched[j] = 1;
                if (unchanged(places[j], index.stamps[j], c)) {
                    target[j] = place;
                    filled[place] = 1;
                    continue;
                }
            }
            jobs.push_back(ParseJob{std::move(c.path), std::move(c.normalized_path),
                                    std::move(c.extension), place, !found});
        }
        for (std::size_t j = 0; j < stored; ++j) {
            if (!matched[j]) diff.deleted_paths.push_back(places[j].path);
        }
    }
    candidates = {};
    index.stamps = {};
    if (places.size() < n) places.resize(n);
    for (std::size_t j = 0; j < places.size(); ++j) {
        // Each swap settles the song that lands at t, so the work is linear. With A, B, C bound
        // for 2, 0, 1, the first swap gives C, B, A and the second B, C, A.
        while (target[j] != kNoPlace && target[j] != j) {
            const std::size_t t = target[j];
            std::swap(places[j], places[t]);
            std::swap(target[j], target[t]);
        }
    }
    // Cut only after the swaps: a stored song beyond n may have belonged to an earlier place.
    places.resize(n);
    target = {};
    diff.all = std::move(places);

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
            // Songs move only towards the front, into places already emptied or read, and the test
            // avoids a move onto itself.
            if (kept != i) diff.all[kept] = std::move(diff.all[i]);
            kept_at[i] = kept++;
        }
        diff.all.resize(kept);
        for (auto& job : jobs) job.index = kept_at[job.index];
    }
    std::vector<std::size_t> regrouped;
    // Runs even without jobs, because a deleted song alone can change its album's values. It needs
    // the closed-up list, as the positions it returns are used directly.
    if (services.group) regrouped = services.group(diff.all);
    // New and changed songs are written as grouped, in walk order, and with them the stored
    // songs whose album values the grouping changed (a song added to an album or gone from it).
    std::vector<char> parsed(diff.all.size(), 0);
    for (const auto& job : jobs) {
        if (job.index == n) continue;
        parsed[job.index] = 1;
        (job.is_new ? diff.new_places : diff.updated_places).push_back(job.index);
    }
    bool stored_regrouped = false;
    for (std::size_t p : regrouped) {
        if (parsed[p]) continue;
        diff.updated_places.push_back(p);
        stored_regrouped = true;
    }
    // Jobs were made in walk order, so the list can be out of order only when stored songs were
    // appended.
    if (stored_regrouped) std::sort(diff.updated_places.begin(), diff.updated_places.end());
    diff.found_candidates = n > 0;
    return diff;
}

}  // namespace tavro
