#pragma once
// Artist-name splitting, album keys and the per-folder album grouping.
#include <string>
#include <string_view>
#include <vector>

#include "music/scanner/song_record.h"

namespace tavro {

inline constexpr std::string_view kUnknownArtist = "未知歌手";
inline constexpr std::string_view kUnknownAlbum = "未知专辑";
inline constexpr std::string_view kVariousArtists = "Various Artists";

std::vector<std::string> split_artist_names(std::string_view artist);
std::string normalize_key_text(std::string_view text, std::string_view fallback);
std::string build_album_key(std::string_view album, std::string_view album_artist);

// Sets album_artist, album_key, the two flags and effective_artist_names of every song,
// one decision per (parent folder, album) group. Returns the positions of the songs whose
// values changed, in no particular order.
std::vector<std::size_t> assign_album_groups(std::vector<SongRecord>& songs);

}  // namespace tavro
