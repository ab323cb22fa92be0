#pragma once
// The all-songs page: search, artist and album filters and six orders, done in SQL.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"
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

// Song records as the song list writes them (get_library_songs_cached), in a view's order.
struct SongRecordList {
    std::vector<std::string> rows;  // each record's JSON text
    void write_json(JsonWriter& w) const;
};

// The first `count` songs of the same view, each as the song list writes it: what the page
// draws before the whole list has come. A row the song list leaves out is left out here too,
// so there may be fewer.
SongRecordList query_all_view_first_songs(sql::Connection& conn,
                                          const std::optional<std::string>& query,
                                          const std::optional<std::string>& artist_filter,
                                          const std::optional<std::string>& album_filter,
                                          LibrarySongSortMode sort_mode, std::size_t count);

}  // namespace tavro
