#pragma once
// A scanned tree's songs grouped into one playlist per folder that holds them.
#include <string>
#include <vector>

#include "music/scanner/song_record.h"

namespace tavro {

inline constexpr const char* kUnknownFolderName = "未知文件夹";

struct FolderPlaylist {
    std::string name;
    std::string path;
    std::vector<SongRecord> songs;

    void write_json(JsonWriter& w) const;
};

// Grouped by each song's parent folder, in list order within a group; sorted by name in
// byte order (stable).
std::vector<FolderPlaylist> group_folder_playlists(const std::vector<SongRecord>& songs);

}  // namespace tavro
