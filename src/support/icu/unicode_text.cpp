#include "support/icu/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tavro {

namespace {
bool ascii_white_space(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
}  // namespace

std::string_view trim_unicode_whitespace_view(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    int32_t len = static_cast<int32_t>(s.size());
    int32_t start = 0;
    while (start < len) {
        if (p[start] < 0x80) {
            if (!ascii_white_space(p[start])) break;
            ++start;
            continue;
        }
        int32_t i = start;
        UChar32 c;
        U8_NEXT(p, i, len, c);
        if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
        start = i;
    }
    int32_t end = len;
    while (end > start) {
        if (p[end - 1] < 0x80) {
            if (!ascii_white_space(p[end - 1])) break;
            --end;
            continue;
        }
        int32_t i = end;
        UChar32 c;
        U8_PREV(p, start, i, c);
        if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
        end = i;
    }
    return s.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

std::string trim_unicode_whitespace(std::string_view s) {
    return std::string(trim_unicode_whitespace_view(s));
}

std::size_t unicode_whitespace_length_at(std::string_view s, std::size_t pos) {
    if (pos >= s.size()) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    if (p[pos] < 0x80) return ascii_white_space(p[pos]) ? 1 : 0;
    const auto len = static_cast<int32_t>(s.size());
    auto i = static_cast<int32_t>(pos);
    UChar32 c;
    U8_NEXT(p, i, len, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) return 0;
    return static_cast<std::size_t>(i) - pos;
}

namespace {
// Whether full lower-casing leaves every non-ASCII character of valid UTF-8 s as it is. Only
// characters with a simple lower-case mapping change, apart from U+0130, whose full mapping
// alone differs (i and a combining dot); the context rule for final sigma concerns U+03A3 only,
// which has a simple mapping too.
bool lowers_only_ascii(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const auto len = static_cast<int32_t>(s.size());
    for (int32_t i = 0; i < len;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(p, i, len, c);
        if (c < 0 || c == 0x130 || u_tolower(c) != c) return false;
    }
    return true;
}
}  // namespace

std::string unicode_lower(std::string_view s) {
    // Text in scripts without case (or ASCII) needs no conversion to UTF-16 and back.
    if (lowers_only_ascii(s)) return ascii_lower(s);
    auto u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string collapse_unicode_whitespace(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const int32_t len = static_cast<int32_t>(s.size());
    std::string out;
    out.reserve(s.size());
    bool gap = false;  // White_Space seen since the last piece
    for (int32_t i = 0; i < len;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(p, i, len, c);
        if (c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out.push_back(' ');
        gap = false;
        out.append(s.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
    }
    return out;
}

}  // namespace tavro
