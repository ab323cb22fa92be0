#pragma once
// The song lists of the recent and favourite pages: the library songs among the front end's
// paths, searched, filtered and sorted. Nothing is written.
#include <optional>
#include <string>
#include <vector>

#include "database/database.h"
#include "host/command_records.h"

namespace tavro {

struct SongPathViewQuery {
    std::optional<std::string> query;
    SongPathSortMode sort_mode = SongPathSortMode::Title;
};

// Each distinct song once, whatever form its paths take. Empty entries answer at once, without
// the lock.
std::vector<std::string> get_recent_song_paths_view(
    DbState& db, const std::vector<RecentHistoryImportEntry>& recent_entries,
    const SongPathViewQuery& view);

// Every favourite as often as it is listed, narrowed to an artist name or an album key when
// both detailFilterType ("artist" or "album") and detailFilterValue are given. Empty paths
// answer at once, without the lock.
std::vector<std::string> get_favorite_song_paths_view(
    DbState& db, const std::vector<std::string>& favorite_paths, const SongPathViewQuery& view,
    const std::optional<std::string>& detail_filter_type,
    const std::optional<std::string>& detail_filter_value);

}  // namespace tavro
