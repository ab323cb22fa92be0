#pragma once
// The stored songs at or below one folder, keyed by their stored path, loaded in one query
// before the folder is compared with the disk.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "music/scanner/song_record.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

struct StoredSong {
    SongRecord song;
    std::optional<std::int64_t> stored_mtime;  // file_modified_at as stored, negatives kept
    std::uint64_t stored_size = 0;
};

using FolderSongIndex = std::unordered_map<std::string, StoredSong>;

// The caller holds the database lock. Throws SqliteError when the query cannot start; a
// failure while stepping ends the load with the rows read so far.
FolderSongIndex load_folder_song_index(sql::Connection& conn, std::string_view folder);

}  // namespace tavro
