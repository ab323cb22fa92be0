#pragma once
// The body of parse_audio_files: a loose list of paths to song records, in input order.
#include <string>
#include <vector>

#include "music/scanner/song_record.h"

namespace tavro {

std::vector<SongRecord> parse_audio_paths(std::vector<std::string> paths);

}  // namespace tavro
