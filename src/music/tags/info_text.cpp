/*
 * Turns the raw bytes of an INFO value into UTF-8 text, or none when nothing readable is left. A
 * stored value is first cut and trimmed, then its encoding is chosen by testing the bytes, strict
 * UTF-8 before the rest.
 */
#include "music/tags/info_text.h"

#include "base/utf8.h"
#include "music/tags/tag_text.h"
#include "support/icu/legacy_decoder.h"

namespace tavro::tags {

namespace {
bool starts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}
bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
// Emptiness is judged on the cleaned text, but the text is returned as it was decoded.
std::optional<std::string> non_empty(std::optional<std::string> text) {
    if (text && !clean_tag_text(*text).empty()) return text;
    return std::nullopt;
}
}  // namespace

std::optional<std::string> decode_info_text(std::string_view bytes) {
    // No guess at BOM-less UTF-16LE: it would turn even-length ASCII into CJK characters.
    if (is_valid_utf8(bytes)) {
        // Valid UTF-8 that cleans to nothing is not returned here; it goes on to the tests below.
        if (auto t = non_empty(std::string(bytes))) return t;
    }
    std::optional<std::string> legacy;
    if (bytes.size() >= 3 && starts_with(bytes, "\xEF\xBB\xBF")) {
        legacy = icu_text::decode_with_replacement(bytes.substr(3), "UTF-8");
    } else if (bytes.size() >= 2 && starts_with(bytes, "\xFF\xFE")) {
        legacy = icu_text::decode_with_replacement(bytes.substr(2), "UTF-16LE");
    } else if (bytes.size() >= 2 && starts_with(bytes, "\xFE\xFF")) {
        legacy = icu_text::decode_with_replacement(bytes.substr(2), "UTF-16BE");
    } else {
        // For example C4 E3 is not valid UTF-8, as E3 cannot follow C4, and has no mark, so it is
        // read as one GBK character.
        legacy = icu_text::decode_with_replacement(bytes, "GBK");
    }
    return non_empty(std::move(legacy));
}

std::optional<std::string> decode_info_value(std::string_view raw) {
    // The cut comes before the trim, so that spaces in front of the NUL go too: " Rock \0x" gives
    // "Rock".
    if (auto nul = raw.find('\0'); nul != std::string_view::npos) raw = raw.substr(0, nul);
    while (!raw.empty() && is_ascii_space(raw.front())) raw.remove_prefix(1);
    while (!raw.empty() && is_ascii_space(raw.back())) raw.remove_suffix(1);
    if (raw.empty()) return std::nullopt;
    return decode_info_text(raw);
}

}  // namespace tavro::tags
