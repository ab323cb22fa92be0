#include "music/lyrics/ttml_reader.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/utf8.h"
#include "music/lyrics/lyric_text.h"
#include "support/icu/unicode_text.h"
#include "support/pcre2/pcre2.h"

namespace tavro::lyrics {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The attribute patterns. The element and markup patterns are scanned by hand below: as
// expressions they would retry every later opening of an element that is never closed, which
// costs the square of the text.
struct Patterns {
    pcre::Regex begin{"(?i)\\bbegin=\"([^\"]+)\""};
    pcre::Regex end{"(?i)\\bend=\"([^\"]+)\""};
    pcre::Regex role{"(?i)\\bttm:role=\"([^\"]+)\""};
    pcre::Regex word_char{"\\w"};  // what \\b counts as part of a word
};

const Patterns& patterns() {
    static const Patterns p;
    return p;
}

std::size_t utf8_length_at(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return std::min(n, s.size() - i);
}

// A match of `(?s)<NAME\\b([^>]*)>(.*?)</NAME>`.
struct Element {
    std::size_t start = 0, end = 0;  // the whole markup
    std::string_view attributes, body;
};

// The leftmost-first matches of that expression, left to right. The attributes run to the first
// '>' and the body to the first closing tag after it; once either is missing after an opening,
// no later opening has it either, so the scan ends there.
std::vector<Element> find_elements(std::string_view text, std::string_view name) {
    const std::string open = "<" + std::string(name);
    const std::string close = "</" + std::string(name) + ">";
    std::vector<Element> out;
    for (std::size_t at = text.find(open); at != npos; at = text.find(open, at)) {
        const std::size_t after_name = at + open.size();
        if (after_name < text.size() && patterns().word_char.matches_whole(text.substr(
                                            after_name, utf8_length_at(text, after_name)))) {
            ++at;  // "<pre": no word boundary after the name
            continue;
        }
        const std::size_t gt = text.find('>', after_name);
        if (gt == npos) break;
        const std::size_t closing = text.find(close, gt + 1);
        if (closing == npos) break;
        const std::size_t end = closing + close.size();
        out.push_back({at, end, text.substr(after_name, gt - after_name),
                       text.substr(gt + 1, closing - gt - 1)});
        at = end;
    }
    return out;
}

// The text without the matches of `(?s)<[^>]+>`: a '<' right before a '>' starts none, and
// once no '>' follows a '<', none follows any later one.
std::string without_markup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t lt = text.find('<'); lt != npos;) {
        if (lt + 1 >= text.size() || text[lt + 1] == '>') {
            lt = text.find('<', lt + 1);
            continue;
        }
        const std::size_t gt = text.find('>', lt + 2);
        if (gt == npos) break;
        out.append(text, copied, lt - copied);
        copied = gt + 1;
        lt = text.find('<', copied);
    }
    out.append(text, copied, npos);
    return out;
}

// strip_ttml_markup of text known to be valid UTF-8.
std::string strip_valid_markup(std::string_view text) {
    return clean_lyric_text(without_markup(text));
}

enum class SpanRole { Translation, Romanization, Ordinary };

SpanRole span_role(std::string_view attributes) {
    const auto m = patterns().role.search(attributes);
    if (!m) return SpanRole::Ordinary;
    const std::string value = unicode_lower(m->group(1));
    if (value == "translation" || value == "x-translation") return SpanRole::Translation;
    if (value == "roman" || value == "x-roman" || value == "romanization" ||
        value == "transliteration")
        return SpanRole::Romanization;
    return SpanRole::Ordinary;
}

std::optional<std::uint32_t> attribute_time(const pcre::Regex& re, std::string_view attributes) {
    const auto m = re.search(attributes);
    if (!m) return std::nullopt;
    return parse_ttml_time(m->group(1));
}

// A decimal floating-point number in the usual notation: optional sign, digits with an optional
// fraction, optional exponent; also inf and nan. Nothing when the text is not one number.
std::optional<double> read_decimal_double(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
        // from_chars takes a '-' of its own; a second sign is not allowed
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (r.ptr != s.data() + s.size()) return std::nullopt;
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: which one follows from the decimal exponent.
        const std::size_t e = s.find_first_of("eE");
        const std::string_view mantissa = s.substr(0, e);
        long long exponent = 0;
        if (e != std::string_view::npos) {
            std::string_view digits = s.substr(e + 1);
            const bool exp_negative = !digits.empty() && digits.front() == '-';
            if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
                digits.remove_prefix(1);
            for (char c : digits) {
                exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000);
            }
            if (exp_negative) exponent = -exponent;
        }
        // The position of the first significant digit relative to the decimal point.
        const std::size_t point = mantissa.find('.');
        const std::size_t int_len = point == std::string_view::npos ? mantissa.size() : point;
        const std::size_t first = mantissa.find_first_not_of("0.");
        long long magnitude = first == std::string_view::npos ? 0
                              : first < int_len ? static_cast<long long>(int_len - first)
                                                : -static_cast<long long>(first - int_len - 1);
        v = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (r.ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::optional<std::uint32_t> parse_ttml_time(std::string_view value) {
    constexpr double kMaxMs = std::numeric_limits<std::uint32_t>::max();
    if (value.size() >= 2 && ends_with(value, "ms"))
        return read_decimal_u32(trim_unicode_whitespace_view(value.substr(0, value.size() - 2)));
    if (ends_with(value, "s")) {
        const auto seconds =
            read_decimal_double(trim_unicode_whitespace_view(value.substr(0, value.size() - 1)));
        if (!seconds) return std::nullopt;
        const double ms = std::round(*seconds * 1000.0);
        if (std::isnan(ms) || ms <= 0) return 0u;
        if (ms >= kMaxMs) return std::numeric_limits<std::uint32_t>::max();
        return static_cast<std::uint32_t>(ms);
    }
    if (value.find(':') != std::string_view::npos) return parse_lrc_timestamp(value);
    return std::nullopt;
}

std::string strip_ttml_markup(std::string_view text) {
    // The expression matches nothing in text that is not UTF-8.
    if (!is_valid_utf8(text)) return clean_lyric_text(text);
    return strip_valid_markup(text);
}

std::vector<ParsedLyricLine> parse_ttml_lyrics(std::string_view text) {
    const Patterns& re = patterns();
    std::vector<ParsedLyricLine> lines;
    if (!is_valid_utf8(text)) return lines;  // no pattern matches such text
    const auto paragraphs = find_elements(text, "p");
    for (std::size_t k = 0; k < paragraphs.size(); ++k) {
        const std::string_view attributes = paragraphs[k].attributes;
        const std::string_view body = paragraphs[k].body;
        const auto begin = attribute_time(re.begin, attributes);
        if (!begin) continue;
        const std::uint32_t end =
            attribute_time(re.end, attributes)
                .value_or(*begin > std::numeric_limits<std::uint32_t>::max() - 5000
                              ? std::numeric_limits<std::uint32_t>::max()
                              : *begin + 5000);

        // The main text is the body with each span's markup replaced where the span stands.
        std::optional<std::string> translation, roman;
        std::string main_text;
        main_text.reserve(body.size());
        std::size_t copied = 0;
        for (const auto& span : find_elements(body, "span")) {
            main_text.append(body, copied, span.start - copied);
            copied = span.end;
            const SpanRole role = span_role(span.attributes);
            std::string content = strip_valid_markup(span.body);
            if (role == SpanRole::Ordinary) {
                main_text += content;
                continue;
            }
            if (content.empty()) continue;
            (role == SpanRole::Translation ? translation : roman) = std::move(content);
        }
        main_text.append(body, copied, npos);
        auto [kind, line_text] = classify_line_prefix(strip_valid_markup(main_text));
        if (line_text.empty() && !translation && !roman) continue;

        ParsedLyricLine line;
        line.text = std::move(line_text);
        line.translation = std::move(translation);
        line.roman = std::move(roman);
        line.source_index = static_cast<double>(k);
        line.start_ms = *begin;
        line.end_ms = end;
        line.prefix_kind = kind;
        line.format = LyricSourceFormat::Ttml;
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace tavro::lyrics
