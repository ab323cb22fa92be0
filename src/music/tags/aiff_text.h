#pragma once
// AIFF text chunks (NAME, AUTH, ANNO, "(c) "), which TagLib does not read.
#include <optional>
#include <string>

#include "music/tags/byte_source.h"
#include "music/tags/file_tags.h"

namespace tavro::tags {

// Read from the start of the source.
std::optional<Tag> read_aiff_text_chunks(ByteSource& src);

}  // namespace tavro::tags
