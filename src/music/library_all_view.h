#pragma once
// The all-songs page: search, artist and album filters and six orders, done in SQL.
#include <optional>
#include <string>
#include <vector>

#include "host/command_records.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

// Song paths in display order. Blank or missing filters are absent. The search text is
// Unicode lower-cased and used as a LIKE pattern as it is (its % and _ stay wildcards).
std::vector<std::string> query_all_view_song_paths(sql::Connection& conn,
                                                   const std::optional<std::string>& query,
                                                   const std::optional<std::string>& artist_filter,
                                                   const std::optional<std::string>& album_filter,
                                                   LibrarySongSortMode sort_mode);

}  // namespace tavro
