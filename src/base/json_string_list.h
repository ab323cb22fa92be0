#pragma once
// A quick reader for the compact JSON lists of strings that we store (`["a","b"]`).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

// The strings of `text` when it is a compact list of strings without escapes or white space
// (valid UTF-8); none for any other text, which a full JSON reader must then judge.
std::optional<std::vector<std::string>> read_plain_string_list(std::string_view text);

// True when `text` is such a list: the JSON writer gives it back byte for byte.
bool is_plain_string_list(std::string_view text);

}  // namespace tavro
