#pragma once
// The text form of the two artist-name columns: a compact JSON array of strings.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

// "[]" for an empty list. Invalid UTF-8 becomes the replacement character, so it never fails.
std::string encode_name_list(const std::vector<std::string>& names);

// NULL and anything that is not a JSON array of strings read as an empty list.
std::vector<std::string> decode_name_list(const std::optional<std::string>& text);

}  // namespace tavro
