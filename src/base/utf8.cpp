/*
 * Walks bytes as UTF-8, with one helper deciding whether a valid sequence starts at a byte and how
 * long it is. Validation stops at the first failure, conversion puts in U+FFFD and goes on one
 * byte later, and code_point_at() decodes a single character. Both loops advance by at least one
 * byte per turn or return, so they end.
 */
#include "base/utf8.h"

#include <cstddef>

namespace tavro {

namespace {
// The length of the valid sequence that starts at p[i], or 0 when none starts there.
std::size_t sequence_length(const unsigned char* p, std::size_t n, std::size_t i) {
    unsigned char c = p[i];
    if (c < 0x80) return 1;
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;  // overlong
        if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;  // overlong
        if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and this must be known before p[i + 1]
    // is read.
    if (n - i < len) return 0;
    if (p[i + 1] < lo || p[i + 1] > hi) return 0;
    for (std::size_t k = 2; k < len; ++k) {
        if ((p[i + k] & 0xC0) != 0x80) return 0;
    }
    return len;
}
}  // namespace

bool is_valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = sequence_length(p, s.size(), i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

CodePoint code_point_at(std::string_view s, std::size_t i) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t len = sequence_length(p, s.size(), i);
    if (len == 0) return {U'\uFFFD', 1};
    if (len == 1) return {p[i], 1};
    // The mask drops the length marker: for three bytes it is 0x0F, so E2 82 AC gives 0x2, then
    // 0x82, then 0x20AC.
    char32_t v = p[i] & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) v = (v << 6) | (p[i + k] & 0x3F);
    return {v, len};
}

std::string to_valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = sequence_length(p, s.size(), i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s.data() + i, len);
            i += len;
        }
    }
    return out;
}

}  // namespace tavro
