#pragma once
// Compares one folder on disk with its stored songs and parses what is new or changed.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "music/scanner/folder_song_index.h"
#include "music/scanner/folder_walk.h"
#include "music/scanner/song_record.h"

namespace tavro {

class ScanReporter;

struct ParseJob {
    std::string path;
    std::string normalized_path;
    std::string extension;
    std::size_t index = 0;
    bool is_new = false;
};

struct FolderDiff {
    std::vector<SongRecord> all;  // walk order
    // The places in `all` of the songs to insert and to update, in walk order. A stored song
    // that the grouping changed is updated too, so that the rows equal `all`.
    std::vector<std::size_t> new_places;
    std::vector<std::size_t> updated_places;
    // Copies of those songs, made by diff_folder only.
    std::vector<SongRecord> new_songs;
    std::vector<SongRecord> updated_songs;
    std::vector<std::string> deleted_paths;
    bool found_candidates = false;
};

// Parses one file; nothing only when the path gives no record at all.
using ParseFn = std::function<std::optional<SongRecord>(const ParseJob&)>;
// Adjusts the album fields of a folder's complete song list in place; returns the positions
// of the songs it changed.
using GroupFn = std::function<std::vector<std::size_t>(std::vector<SongRecord>&)>;

struct DiffServices {
    ParseFn parse;
    GroupFn group;
};

// The parser and album grouping used by real scans.
DiffServices default_diff_services();

bool needs_metadata_refresh(const SongRecord& song);

// `processors` is the number available to the process, 0 when unknown.
std::size_t parse_worker_count(std::size_t jobs, std::size_t processors);
std::size_t parse_worker_count(std::size_t jobs);

// Reads the disk only. Throws CommandError with the pool's text when the workers cannot start.
FolderDiff diff_folder(const std::string& folder, FolderSongIndex index, ScanReporter* reporter,
                       const DiffServices& services);

// diff_folder in its two steps, so that the stored songs can load while the folder is walked;
// diff_candidates leaves the lists of songs to write empty (their places are set).
std::vector<ScanCandidate> collect_folder(const std::string& folder, ScanReporter* reporter);
FolderDiff diff_candidates(std::vector<ScanCandidate> candidates, FolderSongIndex index,
                           ScanReporter* reporter, const DiffServices& services);

}  // namespace tavro
