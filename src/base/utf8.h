#pragma once
// Strict UTF-8 validation (no overlong forms, no surrogates, nothing above U+10FFFF).
#include <string>
#include <string_view>

namespace tavro {

bool is_valid_utf8(std::string_view s);

// s with every byte that starts no valid sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view s);

}  // namespace tavro
