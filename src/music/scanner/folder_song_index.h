#pragma once
// The stored songs at or below one folder, loaded in one query before the folder is compared
// with the disk. The songs sit in one array, so that the scan can put them into walk order
// where they stand instead of building a second list beside them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "music/scanner/song_record.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

// What a stored song is compared with on disk.
struct StoredStamp {
    std::optional<std::int64_t> mtime;  // file_modified_at as stored, negatives kept
    std::uint64_t size = 0;
};

// In the order read; each path once (the column is unique).
struct FolderSongIndex {
    std::vector<SongRecord> songs;
    std::vector<StoredStamp> stamps;  // beside `songs`

    std::size_t size() const { return songs.size(); }
    // The position of a stored path, or none.
    std::optional<std::size_t> find(std::string_view path) const;
};

// The caller holds the database lock. Throws SqliteError when the query cannot start; a
// failure while stepping ends the load with the rows read so far.
FolderSongIndex load_folder_song_index(sql::Connection& conn, std::string_view folder);

}  // namespace tavro
