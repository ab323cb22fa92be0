#pragma once
// Unicode text helpers (ICU): lower-casing and White_Space trimming.
#include <string>
#include <string_view>

#include "base/ascii.h"

namespace tavro {

// Removes Unicode White_Space from both ends.
std::string trim_unicode_whitespace(std::string_view s);

// Full Unicode lower-casing (root locale).
std::string unicode_lower(std::string_view s);

// The pieces between runs of White_Space, joined by one blank (so the ends come out trimmed).
std::string collapse_unicode_whitespace(std::string_view s);

}  // namespace tavro
