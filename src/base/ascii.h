#pragma once
// ASCII-only text helpers, for names and extensions where the rules say ASCII.
#include <string>
#include <string_view>

namespace tavro {

// A-Z only.
inline std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace tavro
