#include "music/lyrics/lyric_text.h"

#include <array>
#include <cstring>
#include <limits>

#include "support/icu/unicode_text.h"

namespace tavro::lyrics {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

template <class T>
std::optional<T> read_decimal(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    T v = 0;
    for (char c : s) {
        if (!is_digit(c)) return std::nullopt;
        const T d = static_cast<T>(c - '0');
        if (v > (std::numeric_limits<T>::max() - d) / 10) return std::nullopt;
        v = static_cast<T>(v * 10 + d);
    }
    return v;
}

// U+200B ZERO WIDTH SPACE and U+2063 INVISIBLE SEPARATOR share their first two bytes.
constexpr char kMarkLead0 = '\xE2';
bool is_zero_width_space(std::string_view s, std::size_t i) {
    return i + 2 < s.size() && s[i + 1] == '\x80' && s[i + 2] == '\x8B';
}
bool is_invisible_separator(std::string_view s, std::size_t i) {
    return i + 2 < s.size() && s[i + 1] == '\x81' && s[i + 2] == '\xA3';
}

template <class IsMark>
std::string remove_marks(std::string_view s, IsMark is_mark) {
    std::string out;
    std::size_t run = 0;  // start of the bytes not yet copied
    for (std::size_t i = s.find(kMarkLead0); i != std::string_view::npos;
         i = s.find(kMarkLead0, i)) {
        if (is_mark(s, i)) {
            out.append(s, run, i - run);
            i += 3;
            run = i;
        } else {
            ++i;
        }
    }
    out.append(s, run, std::string_view::npos);
    return out;
}

std::size_t skip_white_space(std::string_view s, std::size_t i) {
    while (std::size_t n = unicode_whitespace_length_at(s, i)) i += n;
    return i;
}

std::size_t skip_number(std::string_view s, std::size_t i) {
    if (i < s.size() && s[i] == '+') ++i;
    while (i < s.size() && is_digit(s[i])) ++i;
    return i;
}

struct Prefix {
    std::string_view text;
    LinePrefixKind kind;
};

// Tested in this order: all translation prefixes, then all romanisation prefixes.
constexpr std::array<Prefix, 21> kPrefixes = {{
    {"[tr]", LinePrefixKind::Translation},
    {"[trans]", LinePrefixKind::Translation},
    {"[translation]", LinePrefixKind::Translation},
    {"翻译:", LinePrefixKind::Translation},
    {"翻译：", LinePrefixKind::Translation},
    {"译文:", LinePrefixKind::Translation},
    {"译文：", LinePrefixKind::Translation},
    {"【翻译】", LinePrefixKind::Translation},
    {"【译文】", LinePrefixKind::Translation},
    {"[roma]", LinePrefixKind::Roman},
    {"[romaji]", LinePrefixKind::Roman},
    {"[roman]", LinePrefixKind::Roman},
    {"罗马音:", LinePrefixKind::Roman},
    {"罗马音：", LinePrefixKind::Roman},
    {"罗马字:", LinePrefixKind::Roman},
    {"罗马字：", LinePrefixKind::Roman},
    {"音译:", LinePrefixKind::Roman},
    {"音译：", LinePrefixKind::Roman},
    {"【罗马音】", LinePrefixKind::Roman},
    {"【罗马字】", LinePrefixKind::Roman},
    {"【音译】", LinePrefixKind::Roman},
}};

// Whether the lower-cased text starts with the (lower-case) prefix. Only the prefixes' ASCII
// letters have case, and no other character lower-cases to one of them alone (U+0130 keeps a
// combining dot after its i; the Kelvin sign's k is in no prefix), so folding A-Z is the same
// as Unicode lower-casing here.
bool starts_with_folded(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<std::uint32_t> read_decimal_u32(std::string_view s) {
    return read_decimal<std::uint32_t>(s);
}

std::optional<std::uint64_t> read_decimal_u64(std::string_view s) {
    return read_decimal<std::uint64_t>(s);
}

std::string clean_lyric_text(std::string_view s) {
    if (s.find(kMarkLead0) == std::string_view::npos)
        return std::string(trim_unicode_whitespace_view(s));
    return trim_unicode_whitespace(remove_marks(s, is_zero_width_space));
}

std::string strip_invisible_marks(std::string_view s) {
    return remove_marks(s, [](std::string_view t, std::size_t i) {
        return is_zero_width_space(t, i) || is_invisible_separator(t, i);
    });
}

std::optional<std::uint32_t> parse_fraction_ms(std::string_view fraction) {
    // Bytes and characters agree here: a non-ASCII character among the first three makes the
    // number unreadable either way.
    char digits[3] = {'0', '0', '0'};
    fraction.copy(digits, 3);
    return read_decimal_u32(std::string_view(digits, 3));
}

// Written to fail early: find_time_tags calls it for every opening bracket, and many brackets
// can share one far-away closing bracket.
std::optional<std::uint32_t> parse_lrc_timestamp(std::string_view tag) {
    // Minutes: from the first non-blank character up to the one ':'.
    const std::size_t m0 = skip_white_space(tag, 0);
    const std::size_t colon = skip_number(tag, m0);
    if (colon >= tag.size() || tag[colon] != ':') return std::nullopt;
    const auto minutes = read_decimal_u32(tag.substr(m0, colon - m0));
    if (!minutes) return std::nullopt;
    // Exactly one ':' (white space holds none, so the untrimmed rest tells the same).
    if (tag.find(':', colon + 1) != std::string_view::npos) return std::nullopt;
    // Seconds: up to the first '.', or to the trimmed end.
    const std::size_t s0 = colon + 1;
    const std::size_t s1 = skip_number(tag, s0);
    const auto seconds = read_decimal_u32(tag.substr(s0, s1 - s0));
    if (!seconds || *seconds >= 60) return std::nullopt;
    std::uint32_t fraction = 0;
    if (s1 < tag.size() && tag[s1] == '.') {
        const std::string_view trimmed = trim_unicode_whitespace_view(tag);
        const std::size_t end = static_cast<std::size_t>(trimmed.data() - tag.data()) +
                                trimmed.size();  // past s1, which is no blank
        std::string_view piece = tag.substr(s1 + 1, end - s1 - 1);
        piece = piece.substr(0, piece.find('.'));
        fraction = parse_fraction_ms(piece).value_or(0);
    } else if (skip_white_space(tag, s1) != tag.size()) {
        return std::nullopt;
    }
    const std::uint64_t total =
        std::uint64_t{*minutes} * 60000 + std::uint64_t{*seconds} * 1000 + fraction;
    if (total > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(total);
}

std::vector<TimeTag> find_time_tags(std::string_view text, char open, char close) {
    std::vector<TimeTag> tags;
    std::size_t close_at = 0;  // the first close after the last open looked at (0: none yet)
    for (std::size_t pos = 0;;) {
        pos = text.find(open, pos);
        if (pos == std::string_view::npos) break;
        if (close_at <= pos) {
            close_at = text.find(close, pos + 1);
            if (close_at == std::string_view::npos) break;  // no later open has a close either
        }
        if (auto ms = parse_lrc_timestamp(text.substr(pos + 1, close_at - pos - 1))) {
            tags.push_back({pos, close_at + 1, *ms});
            pos = close_at + 1;
        } else {
            ++pos;
        }
    }
    return tags;
}

std::pair<LinePrefixKind, std::string> classify_line_prefix(std::string_view text) {
    std::string c = clean_lyric_text(text);
    if (c.empty()) return {LinePrefixKind::None, std::string()};
    for (const auto& p : kPrefixes) {
        if (starts_with_folded(c, p.text))
            return {p.kind, clean_lyric_text(std::string_view(c).substr(p.text.size()))};
    }
    return {LinePrefixKind::None, std::move(c)};
}

}  // namespace tavro::lyrics
