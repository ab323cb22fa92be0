#include "music/lyrics/lyric_format_parser.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "music/lyrics/eslrc_preparation.h"
#include "music/lyrics/lyric_text.h"
#include "support/icu/unicode_text.h"

namespace tavro::lyrics {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// One or more ASCII digits (no sign) that fit 64 bits.
std::optional<std::uint64_t> read_digits_u64(std::string_view s) {
    if (s.empty() || s.front() == '+') return std::nullopt;
    return read_decimal_u64(s);
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
        return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

// The part of a line that QRC, YRC and LYS read: up to an inner carriage return.
std::string_view read_part(std::string_view line) {
    return line.substr(0, line.find('\r'));
}

// "[digits,digits]": the header's length, or 0 when the line has none.
std::size_t pair_header_length(std::string_view line) {
    if (line.empty() || line.front() != '[') return 0;
    const std::size_t comma = line.find_first_not_of("0123456789", 1);
    if (comma == npos || line[comma] != ',' || !read_digits_u64(line.substr(1, comma - 1)))
        return 0;
    const std::size_t close = line.find_first_not_of("0123456789", comma + 1);
    if (close == npos || line[close] != ']' ||
        !read_digits_u64(line.substr(comma + 1, close - comma - 1)))
        return 0;
    return close + 1;
}

// "[0..255]": the header's length, or 0.
std::size_t property_header_length(std::string_view line) {
    if (line.empty() || line.front() != '[') return 0;
    const std::size_t close = line.find_first_not_of("0123456789", 1);
    if (close == npos || line[close] != ']') return 0;
    const auto value = read_digits_u64(line.substr(1, close - 1));
    if (!value || *value > 255) return 0;
    return close + 1;
}

struct WordTime {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::size_t after = 0;  // just past the tag
};

// start + duration; nothing when the sum does not fit 64 bits.
std::optional<std::uint64_t> word_end(std::uint64_t start, std::uint64_t duration) {
    if (start > std::numeric_limits<std::uint64_t>::max() - duration) return std::nullopt;
    return start + duration;
}

// The QRC words "text(start,duration)" of s. A word's text ends at the first '(' that begins a
// complete valid word time; text after the last one is ignored. The first ',' after a '(' and
// the first ')' after that ',' are remembered, so a line of many '(' stays linear.
std::vector<LyricFormatWord> qrc_words(std::string_view s) {
    std::vector<LyricFormatWord> words;
    std::size_t text_start = 0;
    std::size_t comma = 0, close = 0;  // cached: first ',' after the last '(', first ')' after it
    bool have_comma = false, have_close = false;
    for (std::size_t open = s.find('('); open != npos; open = s.find('(', open + 1)) {
        if (!have_comma || comma <= open) {
            comma = s.find(',', open + 1);
            have_comma = true;
            have_close = false;
        }
        if (comma == npos) break;  // no later '(' has a ',' either
        const auto start = read_decimal_u64(s.substr(open + 1, comma - open - 1));
        if (!start) continue;
        if (!have_close) {
            close = s.find(')', comma + 1);
            have_close = true;
        }
        if (close == npos) break;
        const auto duration = read_decimal_u64(s.substr(comma + 1, close - comma - 1));
        if (!duration) continue;
        const auto end = word_end(*start, *duration);
        if (!end) continue;
        words.push_back({std::string(s.substr(text_start, open - text_start)), *start, *end});
        text_start = close + 1;
        open = close;  // the next '(' is searched after the tag
        have_comma = false;
    }
    return words;
}

// "(start,duration,0)" at s[pos]: the time and the position past it.
std::optional<WordTime> yrc_word_time(std::string_view s, std::size_t pos) {
    if (pos >= s.size() || s[pos] != '(') return std::nullopt;
    const std::size_t c1 = s.find(',', pos + 1);
    if (c1 == npos) return std::nullopt;
    const auto start = read_decimal_u64(s.substr(pos + 1, c1 - pos - 1));
    if (!start) return std::nullopt;
    const std::size_t c2 = s.find(',', c1 + 1);
    if (c2 == npos) return std::nullopt;
    const auto duration = read_decimal_u64(s.substr(c1 + 1, c2 - c1 - 1));
    if (!duration || s.substr(c2, 3) != ",0)") return std::nullopt;
    const auto end = word_end(*start, *duration);
    if (!end) return std::nullopt;
    return WordTime{*start, *end, c2 + 3};
}

// The YRC words "(start,duration,0)text" of s, up to the first '(' that begins no word time.
std::vector<LyricFormatWord> yrc_words(std::string_view s) {
    std::vector<LyricFormatWord> words;
    std::size_t pos = 0;
    while (auto t = yrc_word_time(s, pos)) {
        std::size_t next = s.find('(', t->after);
        if (next == npos) next = s.size();
        words.push_back({std::string(s.substr(t->after, next - t->after)), t->start, t->end});
        pos = next;
    }
    return words;
}

// "[minutes:seconds.f]" (or ":f") at s[pos], with 1 to 3 fraction digits: the time and the
// position past the tag. Sums that pass 64 bits saturate; the clamp follows anyway.
std::optional<WordTime> eslrc_time_tag(std::string_view s, std::size_t pos) {
    if (pos >= s.size() || s[pos] != '[') return std::nullopt;
    auto number_to = [&](std::size_t from, auto is_end) -> std::optional<std::size_t> {
        std::size_t i = from;
        if (i < s.size() && s[i] == '+') ++i;
        while (i < s.size() && is_digit(s[i])) ++i;
        if (i >= s.size() || !is_end(s[i])) return std::nullopt;
        return i;
    };
    const auto colon = number_to(pos + 1, [](char c) { return c == ':'; });
    if (!colon) return std::nullopt;
    const auto minutes = read_decimal_u64(s.substr(pos + 1, *colon - pos - 1));
    if (!minutes) return std::nullopt;
    const auto sep = number_to(*colon + 1, [](char c) { return c == ':' || c == '.'; });
    if (!sep) return std::nullopt;
    const auto seconds = read_decimal_u64(s.substr(*colon + 1, *sep - *colon - 1));
    if (!seconds) return std::nullopt;
    std::size_t f = *sep + 1;
    std::uint64_t fraction = 0;
    std::size_t digits = 0;
    while (f < s.size() && is_digit(s[f]) && digits < 3) {
        fraction = fraction * 10 + static_cast<std::uint64_t>(s[f] - '0');
        ++f;
        ++digits;
    }
    if (digits == 0 || f >= s.size() || s[f] != ']') return std::nullopt;
    static constexpr std::uint64_t kScale[] = {0, 100, 10, 1};
    const std::uint64_t ms = saturating_add(
        saturating_add(saturating_mul(*minutes, 60000), saturating_mul(*seconds, 1000)),
        fraction * kScale[digits]);
    return WordTime{ms, ms, f + 1};
}

// An ESLRC line (already trimmed): tag, then pairs of a text and a tag.
std::optional<std::vector<LyricFormatWord>> eslrc_words(std::string_view s) {
    auto tag = eslrc_time_tag(s, 0);
    if (!tag) return std::nullopt;
    std::vector<LyricFormatWord> words;
    std::uint64_t previous = tag->start;
    for (std::size_t pos = tag->after; pos < s.size();) {
        const std::size_t bracket = s.find('[', pos);
        if (bracket == npos || bracket == pos) return std::nullopt;
        tag = eslrc_time_tag(s, bracket);
        if (!tag) return std::nullopt;
        words.push_back({std::string(s.substr(pos, bracket - pos)), previous, tag->start});
        previous = tag->start;
        pos = tag->after;
    }
    return words;
}

// The common frame: lines split at LF (a trailing CR removed, no empty last line), each read by
// `read` (which gives nothing for a line that does not fit), then ordered and clamped.
template <class ReadLine>
std::vector<LyricFormatLine> parse_lines(std::string_view text, ReadLine read) {
    std::vector<LyricFormatLine> lines;
    for_each_text_line(text, [&](std::string_view line) {
        if (auto words = read(line)) lines.push_back({std::move(*words), {}, {}, 0, 0});
    });
    std::stable_sort(lines.begin(), lines.end(),
                     [](const LyricFormatLine& a, const LyricFormatLine& b) {
                         if (a.words.empty() || b.words.empty())
                             return a.words.empty() && !b.words.empty();
                         return a.words.front().start < b.words.front().start;
                     });
    for (auto& line : lines) {
        for (auto& w : line.words) {
            w.start = std::min(w.start, kMaxFormatTimeMs);
            w.end = std::min(w.end, kMaxFormatTimeMs);
        }
        if (!line.words.empty()) {
            line.start = line.words.front().start;
            line.end = line.words.back().end;
        }
    }
    return lines;
}

}  // namespace

std::vector<LyricFormatLine> lyric_parse_qrc(std::string_view text) {
    return parse_lines(text,
                       [](std::string_view line) -> std::optional<std::vector<LyricFormatWord>> {
                           line = read_part(line);
                           const std::size_t header = pair_header_length(line);
                           if (header == 0) return std::nullopt;
                           return qrc_words(line.substr(header));
                       });
}

std::vector<LyricFormatLine> lyric_parse_yrc(std::string_view text) {
    return parse_lines(text,
                       [](std::string_view line) -> std::optional<std::vector<LyricFormatWord>> {
                           line = read_part(line);
                           const std::size_t header = pair_header_length(line);
                           if (header == 0) return std::nullopt;
                           return yrc_words(line.substr(header));
                       });
}

std::vector<LyricFormatLine> lyric_parse_lys(std::string_view text) {
    return parse_lines(text,
                       [](std::string_view line) -> std::optional<std::vector<LyricFormatWord>> {
                           line = read_part(line);
                           const std::size_t header = property_header_length(line);
                           if (header == 0) return std::nullopt;
                           return qrc_words(line.substr(header));
                       });
}

std::vector<LyricFormatLine> lyric_parse_lrc(std::string_view text) {
    return parse_lines(text,
                       [](std::string_view line) -> std::optional<std::vector<LyricFormatWord>> {
                           line = trim_unicode_whitespace_view(line);
                           if (line.empty()) return std::nullopt;
                           return eslrc_words(line);
                       });
}

std::vector<LyricFormatLine> lyric_parse_eslrc(std::string_view text) {
    // The prepared lines hold no LF, so splitting their joined text gives them back (a CR at
    // the end aside, which the trim drops anyway); the empty ones read as nothing either way.
    std::string prepared;
    return parse_lines(text,
                       [&](std::string_view line) -> std::optional<std::vector<LyricFormatWord>> {
                           prepared.clear();
                           append_joined_time_tag_runs(line, prepared);
                           line = trim_unicode_whitespace_view(prepared);
                           if (line.empty()) return std::nullopt;
                           return eslrc_words(line);
                       });
}

}  // namespace tavro::lyrics
