/*
 * Turns a song's tags into an identity and the identity into text keys of three widths.
 * build_song_identity trims but keeps the case for display, and IdentityWords::of then normalises
 * the words once, so several keys can be made from them without repeating that work. The free key
 * functions are shortcuts for a single key.
 */
#include "statistics/song_identity.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "base/paths.h"
#include "support/icu/unicode_text.h"

namespace tavro {

namespace {

bool is_ascii(std::string_view s) {
    // The cast matters where char is signed: a byte of 0x80 or above would be negative and pass as
    // ASCII.
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_ascii_white_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The ASCII case in one pass: ASCII holds no other White_Space and lower-cases A-Z only.
std::string normalize_ascii(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // A gap is written only when another character follows and something precedes it, which trims
    // both ends: "  Foo \t BAR " becomes "foo bar".
    bool gap = false;
    for (char c : s) {
        if (is_ascii_white_space(c)) {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out.push_back(' ');
        gap = false;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

// The last component without its last extension; a name whose only dot leads is whole.
std::optional<std::string> file_stem(std::string_view path) {
    auto name = path_last_component(path);
    if (!name) return std::nullopt;
    auto dot = name->rfind('.');
    // "a.b.mp3" gives "a.b", while ".flac" stays whole instead of becoming empty.
    if (dot == std::string::npos || dot == 0) return name;
    return name->substr(0, dot);
}

}  // namespace

std::string normalize_stat_key(std::string_view text) {
    // Both routes must give the same text for ASCII input, since keys are matched as plain text.
    if (is_ascii(text)) return normalize_ascii(text);
    return collapse_unicode_whitespace(unicode_lower(trim_unicode_whitespace(text)));
}

SongIdentity build_song_identity(std::string_view title, std::string_view artist,
                                 std::string_view album, std::int64_t duration_ms,
                                 std::optional<std::int64_t> track_number, std::string_view path) {
    SongIdentity id;
    id.title = trim_unicode_whitespace(title);
    if (id.title.empty()) id.title = file_stem(path).value_or("Unknown");
    id.artist = trim_unicode_whitespace(artist);
    id.album = trim_unicode_whitespace(album);
    id.duration_ms = std::max<std::int64_t>(duration_ms, 0);
    id.track_number = track_number;
    return id;
}

std::optional<std::int64_t> parse_track_number(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string_view s(*text);
    // Without a separator the whole text is kept. "3/12" gives 3, but " 3" gives none, because the
    // digits must come first.
    s = s.substr(0, s.find_first_of("/\\"));
    size_t digits = 0;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
    if (digits == 0) return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + digits, value);
    // Digits beyond the 64-bit range set ec, so they give none instead of a cut-off number.
    if (ec != std::errc() || end != s.data() + digits) return std::nullopt;
    return value;
}

// The duration is raised to 0 again because an identity can be filled in without
// build_song_identity.
IdentityWords IdentityWords::of(const SongIdentity& id) {
    return {normalize_stat_key(id.title), normalize_stat_key(id.artist),
            normalize_stat_key(id.album), std::max<std::int64_t>(id.duration_ms, 0)};
}

std::string IdentityWords::strict_key() const {
    return fmt::format("{}|{}|{}|{}", title, artist, album, duration_ms);
}

// Leaves out the album, so one title, artist and duration on two albums share a key: "a|b|1000"
// for both "a|b|c|1000" and "a|b|d|1000".
std::string IdentityWords::loose_key() const {
    return fmt::format("{}|{}|{}", title, artist, duration_ms);
}

std::string IdentityWords::title_key() const {
    return fmt::format("{}|{}", title, duration_ms);
}

std::string make_song_identity_key(const SongIdentity& id) {
    return IdentityWords::of(id).strict_key();
}

std::string loose_identity_key(const SongIdentity& id) {
    return IdentityWords::of(id).loose_key();
}

std::string title_duration_key(const SongIdentity& id) {
    return IdentityWords::of(id).title_key();
}

}  // namespace tavro
