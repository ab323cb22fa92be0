#include "base/json_string_list.h"

#include "base/utf8.h"

namespace tavro {

std::optional<std::vector<std::string>> read_plain_string_list(std::string_view text) {
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
    std::vector<std::string> out;
    std::size_t i = 1;
    const std::size_t end = text.size() - 1;  // the closing bracket
    if (i == end) return out;
    for (;;) {
        if (i >= end || text[i] != '"') return std::nullopt;
        const std::size_t start = ++i;
        while (i < end) {
            auto c = static_cast<unsigned char>(text[i]);
            if (c == '"') break;
            if (c < 0x20 || c == '\\') return std::nullopt;
            ++i;
        }
        if (i >= end) return std::nullopt;
        std::string_view item = text.substr(start, i - start);
        if (!is_valid_utf8(item)) return std::nullopt;
        out.emplace_back(item);
        ++i;  // past the closing quote
        if (i == end) return out;
        if (text[i] != ',') return std::nullopt;
        ++i;
    }
}

}  // namespace tavro
