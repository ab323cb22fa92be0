#pragma once
// The audio file type from the first bytes; the content wins over the extension.
#include <optional>
#include <string_view>

#include "music/tags/byte_source.h"
#include "music/tags/file_tags.h"

namespace tavro::tags {

std::optional<FileType> type_from_extension(std::string_view lower_ext);

struct Sniffed {
    std::optional<FileType> type;
    std::uint64_t id3_length = 0;  // length of a leading ID3v2 block, 0 when none
};

Sniffed sniff_file_type(ByteSource& src);

}  // namespace tavro::tags
