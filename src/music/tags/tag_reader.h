#pragma once
// The one entry that reads a file's tags and audio properties.
#include <string>
#include <variant>

#include "music/tags/file_tags.h"

namespace tavro::tags {

struct TagReadError {
    std::string message;
};

// Pictures are read only when asked (the scanner never asks).
std::variant<FileTags, TagReadError> read_tagged_file(const std::string& path, bool read_pictures);

}  // namespace tavro::tags
