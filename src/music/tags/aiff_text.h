#pragma once
// AIFF text chunks (NAME, AUTH, ANNO, "(c) "), which TagLib does not read.
#include <optional>
#include <string>

#include "music/tags/file_tags.h"

namespace tavro::tags {

std::optional<Tag> read_aiff_text_chunks(const std::string& path);

}  // namespace tavro::tags
