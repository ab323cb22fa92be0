#pragma once
// Strict UTF-8 validation (no overlong forms, no surrogates, nothing above U+10FFFF).
#include <cstddef>
#include <string>
#include <string_view>

namespace tavro {

bool is_valid_utf8(std::string_view s);

// s with every byte that starts no valid sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view s);

struct CodePoint {
    char32_t value = 0;      // U+FFFD for a byte that starts no valid sequence
    std::size_t length = 0;  // bytes taken: the sequence, or 1 for an invalid byte
};
// The character that starts at byte i (i < s.size()).
CodePoint code_point_at(std::string_view s, std::size_t i);

}  // namespace tavro
