#pragma once
// Text of RIFF INFO values, which are often in a local code page rather than UTF-8.
#include <optional>
#include <string>
#include <string_view>

namespace tavro::tags {

// The bytes, already cut at the first NUL and trimmed of ASCII white space: strict UTF-8,
// else by byte-order mark, else GBK with replacement. None when nothing non-empty is left.
std::optional<std::string> decode_info_text(std::string_view bytes);

// An INFO value as stored: cut at the first NUL, trimmed, decoded.
std::optional<std::string> decode_info_value(std::string_view raw);

}  // namespace tavro::tags
