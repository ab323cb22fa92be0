#pragma once
// Tags of WAV files that TagLib refuses, from our own RIFF walk.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "music/tags/byte_source.h"
#include "music/tags/file_tags.h"

namespace tavro::tags {

// File type WAV, no audio properties; none when no tag was found or the walk failed.
std::optional<FileTags> read_wave_fallback(const std::string& path, bool read_pictures);
std::optional<FileTags> read_wave_fallback(ByteSource& src, bool read_pictures);

// Appends at most one ID3v2 tag holding the fields this fallback reads.
void read_wav_id3_chunk(std::string_view bytes, bool read_pictures, std::vector<Tag>& tags);

}  // namespace tavro::tags
