#include "base/json_string_list.h"

#include "base/utf8.h"

namespace tavro {

namespace {

// Calls `item` for each string of a compact list of plain strings; false (part of the list
// perhaps passed on) when the text is not one.
template <class F>
bool scan_plain_string_list(std::string_view text, F&& item) {
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
    std::size_t i = 1;
    const std::size_t end = text.size() - 1;  // the closing bracket
    if (i == end) return true;
    for (;;) {
        if (i >= end || text[i] != '"') return false;
        const std::size_t start = ++i;
        while (i < end) {
            auto c = static_cast<unsigned char>(text[i]);
            if (c == '"') break;
            if (c < 0x20 || c == '\\') return false;
            ++i;
        }
        if (i >= end) return false;
        std::string_view s = text.substr(start, i - start);
        if (!is_valid_utf8(s)) return false;
        item(s);
        ++i;  // past the closing quote
        if (i == end) return true;
        if (text[i] != ',') return false;
        ++i;
    }
}

}  // namespace

std::optional<std::vector<std::string>> read_plain_string_list(std::string_view text) {
    std::vector<std::string> out;
    if (!scan_plain_string_list(text, [&](std::string_view s) { out.emplace_back(s); })) {
        return std::nullopt;
    }
    return out;
}

bool is_plain_string_list(std::string_view text) {
    return scan_plain_string_list(text, [](std::string_view) {});
}

}  // namespace tavro
