#include "music/scanner/scan_core.h"

#include <cstdio>
#include <future>

#include <fmt/format.h>

#include "base/errors.h"
#include "base/side_thread.h"
#include "music/scanner/folder_song_index.h"
#include "music/scanner/progress.h"
#include "music/scanner/repository.h"
#include "music/utils.h"

namespace tavro {

std::string scan_status_line(std::size_t added, std::size_t updated, std::size_t deleted) {
    if (added == 0 && updated == 0 && deleted == 0) return {};
    return fmt::format("[刷新] 新增: {} 首, 更新: {} 首, 删除: {} 首\n", added, updated, deleted);
}

namespace {

SideThread& walker() {
    static SideThread* thread = new SideThread;  // never joined: scans may outlive statics
    return *thread;
}

}  // namespace

std::vector<SongRecord> sync_folder_songs_with(ScanReporter* reporter, const std::string& folder,
                                               DbState& db, const DiffServices& services) {
    // The folder is walked beside the loading of its stored songs: one waits on the file
    // system, the other on the database. When the walker is busy with another scan, the walk
    // runs here after the load.
    std::packaged_task<std::vector<ScanCandidate>()> walk(
        [&] { return collect_folder(folder, reporter); });
    auto walked = walk.get_future();
    const bool beside = walker().try_start([&walk] { walk(); });
    FolderSongIndex index;
    try {
        index = db.with([&](sql::Connection& c) { return load_folder_song_index(c, folder); });
    } catch (...) {
        if (beside) walked.wait();  // the walk uses this frame
        throw;
    }
    if (!beside) walk();
    std::vector<ScanCandidate> candidates = walked.get();
    const std::size_t stored = index.size();

    FolderDiff diff = diff_candidates(std::move(candidates), std::move(index), reporter, services);

    // An unmounted mount point is an empty, listable folder: finding nothing at all where
    // songs are stored means the disk is missing, not that every song was removed.
    if (stored > 0 && !diff.found_candidates) {
        if (reporter) reporter->report_scan_error(kDeletionGuardText);
        throw CommandError(kDeletionGuardText);
    }

    // The songs to write are moved out of the list for the write and back after it, not
    // copied: on a first scan that is every song.
    std::vector<SongRecord> inserts, updates;
    inserts.reserve(diff.new_places.size());
    updates.reserve(diff.updated_places.size());
    for (std::size_t p : diff.new_places) inserts.push_back(std::move(diff.all[p]));
    for (std::size_t p : diff.updated_places) updates.push_back(std::move(diff.all[p]));
    db.with([&](sql::Connection& c) {
        save_scan_results(c, inserts, updates, diff.deleted_paths, reporter);
    });
    for (std::size_t i = 0; i < inserts.size(); ++i) {
        diff.all[diff.new_places[i]] = std::move(inserts[i]);
    }
    for (std::size_t i = 0; i < updates.size(); ++i) {
        diff.all[diff.updated_places[i]] = std::move(updates[i]);
    }

    auto line = scan_status_line(inserts.size(), updates.size(), diff.deleted_paths.size());
    if (!line.empty()) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
    if (reporter) reporter->report_complete(diff.all.size());
    return std::move(diff.all);
}

std::vector<SongRecord> sync_folder_songs(App* app, std::string_view folder, DbState& db,
                                          std::uint64_t folder_index, std::uint64_t folder_total) {
    std::string normal = normalize_path(folder);
    std::optional<ScanReporter> reporter;
    if (app) reporter.emplace(new_scan_reporter(*app, normal, folder_index, folder_total));
    return sync_folder_songs_with(reporter ? &*reporter : nullptr, normal, db,
                                  default_diff_services());
}

}  // namespace tavro
