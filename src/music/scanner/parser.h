#pragma once
// One audio file to one SongRecord: file times, tags, and a stream probe where tags fall short.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "music/scanner/song_record.h"
#include "music/tags/file_tags.h"

namespace tavro {

// None only when the path has no file name (or no stem where the title must come from it).
std::optional<SongRecord> parse_audio_file(const std::filesystem::path& path,
                                           const std::string& normalized_path,
                                           const std::string& extension);

std::string format_from_extension(std::string_view lower_ext);
std::string container_name(const tags::FileTags& file);
// "pcm_s16le" -> "pcm", "adpcm_ms" -> "adpcm", others lower-cased.
std::string fold_codec_name(std::string_view name);

std::optional<std::string> pick_tag_value(std::string_view current,
                                          const std::optional<std::string>& candidate,
                                          std::string_view placeholder);
void apply_basic_tags(const tags::FileTags& file, std::string& artist, std::string& album,
                      std::string& title, std::string& album_artist);

// size * 8 / seconds / 1000, both rounding down, capped at u32.
std::uint32_t bitrate_from_size(std::uint64_t size, std::uint32_t seconds);

}  // namespace tavro
