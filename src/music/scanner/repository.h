#pragma once
// Writes a folder diff into the songs and artist tables, 100 items per transaction.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "music/scanner/song_record.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

class ScanReporter;

inline constexpr std::size_t kWriteChunkSize = 100;

// The caller holds the database lock. Throws CommandError with the failing step's text;
// chunks committed before a failure stay committed.
void save_scan_results(sql::Connection& conn, const std::vector<SongRecord>& new_songs,
                       const std::vector<SongRecord>& updated_songs,
                       const std::vector<std::string>& deleted_paths, ScanReporter* reporter);

std::unordered_map<std::string, std::int64_t> fetch_song_ids(sql::Connection& conn,
                                                             const std::vector<std::string>& paths);

// Keyed by the lower-cased artist name; one per chunk.
using ArtistIdCache = std::unordered_map<std::string, std::int64_t>;

void replace_song_artists(sql::Connection& conn, const SongRecord* songs, std::size_t count,
                          const std::unordered_map<std::string, std::int64_t>& ids,
                          ArtistIdCache& cache);

}  // namespace tavro
