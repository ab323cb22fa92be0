#include "player/cover_url.h"

#include <array>

namespace tavro {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool starts_with(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

// RFC 3986 unreserved characters and the path separator stay as they are.
bool keep(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

std::optional<std::string> normalize_cover_url(std::string_view cover) {
    while (!cover.empty() && is_space(cover.front())) cover.remove_prefix(1);
    while (!cover.empty() && is_space(cover.back())) cover.remove_suffix(1);
    if (cover.empty()) return std::nullopt;
    for (std::string_view prefix : {"file://", "http://", "https://", "data:"}) {
        if (starts_with(cover, prefix)) return std::string(cover);
    }
    if (cover.front() != '/') return std::nullopt;  // a relative path names no file here
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : cover) {
        if (keep(c)) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

}  // namespace tavro
