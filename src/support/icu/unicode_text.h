#pragma once
// Unicode text helpers (ICU): lower-casing and White_Space trimming.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/ascii.h"

namespace tavro {

// Removes Unicode White_Space from both ends.
std::string trim_unicode_whitespace(std::string_view s);
// The same, as a view into s.
std::string_view trim_unicode_whitespace_view(std::string_view s);

// The byte length of the White_Space character that starts at byte pos, or 0 when the character
// there is not White_Space (or pos is at the end, or the bytes are not UTF-8).
std::size_t unicode_whitespace_length_at(std::string_view s, std::size_t pos);

// Full Unicode lower-casing (root locale).
std::string unicode_lower(std::string_view s);

// The pieces between runs of White_Space, joined by one blank (so the ends come out trimmed).
std::string collapse_unicode_whitespace(std::string_view s);

}  // namespace tavro
