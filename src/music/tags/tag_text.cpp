/*
 * Cleans tag values and judges whether a key, a description or a text points to lyrics. Keys must
 * match a known name exactly, while descriptions need only contain one. looks_like_lyrics_text
 * accepts whatever has_lrc_timestamp accepts and otherwise counts lines.
 */
#include "music/tags/tag_text.h"

#include "support/icu/unicode_text.h"

namespace tavro::tags {

namespace {
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}
}  // namespace

// NULs come off before the whitespace, so that padding after a trailing space does not shield it:
// "Title \0" gives "Title". NULs inside the text stay.
std::string clean_tag_text(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] == '\0') ++b;
    while (e > b && text[e - 1] == '\0') --e;
    return trim_unicode_whitespace(text.substr(b, e - b));
}

bool is_lyrics_item_key(std::string_view key) {
    static constexpr std::string_view kKeys[] = {"LRC",    "LYRIC",        "LYRICS",
                                                 "KLYRIC", "SYNCEDLYRICS", "UNSYNCEDLYRICS"};
    std::string up = ascii_upper(key);
    for (auto k : kKeys) {
        if (up == k) return true;
    }
    return false;
}

bool description_mentions_lyrics(std::string_view description) {
    std::string up = ascii_upper(trim_unicode_whitespace(description));
    return up.find("LYRIC") != std::string::npos || up.find("LRC") != std::string::npos;
}

// Finds [digits:dd] or [digits:dd.digits] anywhere in the text. In "[01:23.45]" the colon is at 3,
// the seconds at 4 and 5, the dot at 6 and the closing bracket at 9. "[ar:Name]" fails for want of
// digits, and "[01:02:03]" at its second colon. After a failed try the scan resumes just behind
// that bracket, so "[[01:23]" is still found.
bool has_lrc_timestamp(std::string_view t) {
    const std::size_t n = t.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (t[i] != '[') continue;
        std::size_t p = i + 1;
        std::size_t digits = p;
        while (p < n && is_digit(t[p])) ++p;
        if (p == digits || p >= n || t[p] != ':') continue;
        ++p;
        if (p + 2 > n || !is_digit(t[p]) || !is_digit(t[p + 1])) continue;
        p += 2;
        if (p < n && t[p] == ']') return true;
        if (p < n && t[p] == '.') {
            ++p;
            std::size_t frac = p;
            while (p < n && is_digit(t[p])) ++p;
            if (p > frac && p < n && t[p] == ']') return true;
        }
    }
    return false;
}

bool looks_like_lyrics_text(std::string_view text) {
    if (has_lrc_timestamp(text)) return true;
    int non_empty = 0;
    std::size_t start = 0;
    // `<=` lets empty text have one pass; the last line sets start to size + 1, which ends the
    // loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        std::size_t b = 0, e = line.size();
        while (b < e && is_ascii_space(line[b])) ++b;
        while (e > b && is_ascii_space(line[e - 1])) --e;
        // A line of nothing but whitespace, ASCII or other Unicode, does not count, and neither
        // does the '\r' of a blank CRLF line.
        if (e > b && !trim_unicode_whitespace(line.substr(b, e - b)).empty()) ++non_empty;
        if (non_empty > 1) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace tavro::tags
