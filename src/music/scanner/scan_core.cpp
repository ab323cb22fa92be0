#include "music/scanner/scan_core.h"

#include <cstdio>

#include <fmt/format.h>

#include "base/errors.h"
#include "music/scanner/folder_song_index.h"
#include "music/scanner/progress.h"
#include "music/scanner/repository.h"
#include "music/utils.h"

namespace tavro {

std::string scan_status_line(std::size_t added, std::size_t updated, std::size_t deleted) {
    if (added == 0 && updated == 0 && deleted == 0) return {};
    return fmt::format("[刷新] 新增: {} 首, 更新: {} 首, 删除: {} 首\n", added, updated, deleted);
}

std::vector<SongRecord> sync_folder_songs_with(ScanReporter* reporter, const std::string& folder,
                                               DbState& db, const DiffServices& services) {
    FolderSongIndex index =
        db.with([&](sql::Connection& c) { return load_folder_song_index(c, folder); });
    const std::size_t stored = index.size();

    FolderDiff diff = diff_folder(folder, std::move(index), reporter, services);

    // An unmounted mount point is an empty, listable folder: finding nothing at all where
    // songs are stored means the disk is missing, not that every song was removed.
    if (stored > 0 && !diff.found_candidates) {
        if (reporter) reporter->report_scan_error(kDeletionGuardText);
        throw CommandError(kDeletionGuardText);
    }

    db.with([&](sql::Connection& c) {
        save_scan_results(c, diff.new_songs, diff.updated_songs, diff.deleted_paths, reporter);
    });

    auto line = scan_status_line(diff.new_songs.size(), diff.updated_songs.size(),
                                 diff.deleted_paths.size());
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
