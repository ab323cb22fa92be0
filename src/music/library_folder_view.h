#pragma once
// The folder page: the songs directly in one folder, searched and sorted in memory with full
// Unicode lower-casing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/command_records.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

struct FolderViewRow {
    std::string path;
    std::string title;
    std::string artist;
    std::vector<std::string> artist_names;
    std::vector<std::string> effective_artist_names;
    std::string album;
    std::string album_artist;
    std::optional<std::uint64_t> added_at;
};

// The names the song is credited under: effective names, else artist names, else [artist].
std::vector<std::string> credited_artist_names(const FolderViewRow& row);

// True when the trimmed, lower-cased query is empty or occurs in the file name, title, artist,
// album, album artist or a credited name (each lower-cased).
bool folder_row_matches_query(const FolderViewRow& row, std::string_view query);

// `folder` is already in normal form.
std::vector<std::string> query_folder_view_song_paths(sql::Connection& conn,
                                                      const std::string& folder,
                                                      const std::optional<std::string>& query,
                                                      FolderSongSortMode sort_mode);

}  // namespace tavro
