#include "music/lyrics/lrc_reader.h"

#include <algorithm>
#include <limits>

#include "support/icu/unicode_text.h"

namespace tavro::lyrics {

namespace {

constexpr std::uint32_t kProvisionalLengthMs = 5000;

std::uint32_t provisional_end(std::uint32_t start) {
    const std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
    return start > max - kProvisionalLengthMs ? max : start + kProvisionalLengthMs;
}

// The words between consecutive tags, in order, skipping pairs that give none.
std::vector<ParsedLyricWord> words_between(std::string_view text,
                                           const std::vector<TimeTag>& tags) {
    std::vector<ParsedLyricWord> words;
    for (std::size_t i = 0; i + 1 < tags.size(); ++i) {
        if (auto w = word_between_tags(text, tags[i], tags[i + 1])) words.push_back(std::move(*w));
    }
    return words;
}

std::string joined_text(const std::vector<ParsedLyricWord>& words) {
    std::string out;
    for (const auto& w : words) out += w.text;
    return out;
}

ParsedLyricLine worded_line(std::vector<ParsedLyricWord> words, std::string_view joined,
                            std::size_t line_number, std::uint32_t start_ms,
                            std::uint32_t last_tag_ms, LyricSourceFormat format) {
    auto [kind, text] = classify_line_prefix(joined);
    ParsedLyricLine line;
    line.text = std::move(text);
    line.words = std::move(words);
    line.source_index = static_cast<double>(line_number);
    line.start_ms = start_ms;
    line.end_ms = std::max(last_tag_ms, start_ms);
    line.prefix_kind = kind;
    line.format = format;
    return line;
}

// The two worded forms, from the square-bracket tags of the whole line (found once per line).
std::optional<ParsedLyricLine> enhanced_line(std::string_view line, std::size_t line_number,
                                             const std::vector<TimeTag>& square) {
    if (square.empty()) return std::nullopt;
    const TimeTag& line_tag = square.front();
    const std::string_view rest = line.substr(line_tag.end);
    const auto angle = find_time_tags(rest, '<', '>');
    if (angle.size() < 2) return std::nullopt;
    if (!trim_unicode_whitespace_view(rest.substr(0, angle.front().start)).empty())
        return std::nullopt;
    auto words = words_between(rest, angle);
    if (words.empty()) return std::nullopt;
    const std::string joined = clean_lyric_text(joined_text(words));
    return worded_line(std::move(words), joined, line_number, line_tag.ms, angle.back().ms,
                       LyricSourceFormat::EnhancedLrc);
}

std::optional<ParsedLyricLine> inline_word_line(std::string_view line, std::size_t line_number,
                                                const std::vector<TimeTag>& tags) {
    if (tags.size() < 2) return std::nullopt;
    auto words = words_between(line, tags);
    if (words.empty()) return std::nullopt;
    const std::string joined = clean_lyric_text(joined_text(words));
    if (joined.empty()) return std::nullopt;
    const std::uint32_t start = words.front().start_ms;
    return worded_line(std::move(words), joined, line_number, start, tags.back().ms,
                       LyricSourceFormat::Eslrc);
}

// parse_lrc_line, appending to out.
void append_lrc_line(std::string_view line, std::size_t line_number,
                     std::vector<ParsedLyricLine>& out) {
    auto tags = find_time_tags(line, '[', ']');
    if (auto enhanced = enhanced_line(line, line_number, tags)) {
        out.push_back(std::move(*enhanced));
        return;
    }
    if (tags.empty() || tags.front().start != 0) return;
    std::size_t leading = 1;
    while (leading < tags.size() && tags[leading].start == tags[leading - 1].end) ++leading;
    const std::string_view rest = line.substr(tags[leading - 1].end);
    if (rest.find('[') != std::string_view::npos && rest.find(']') != std::string_view::npos) {
        if (auto inline_line = inline_word_line(line, line_number, tags)) {
            out.push_back(std::move(*inline_line));
            return;
        }
    }
    auto [kind, text] = classify_line_prefix(rest);
    if (text.empty()) return;
    tags.resize(leading);
    auto expanded = expand_time_tag_lines(tags, text, kind, line_number);
    for (auto& l : expanded) out.push_back(std::move(l));
}

}  // namespace

std::optional<ParsedLyricWord> word_between_tags(std::string_view text, const TimeTag& a,
                                                 const TimeTag& b) {
    if (b.start <= a.end) return std::nullopt;
    std::string word = strip_invisible_marks(text.substr(a.end, b.start - a.end));
    if (word.empty()) return std::nullopt;
    return ParsedLyricWord{std::move(word), a.ms, std::max(b.ms, a.ms), std::nullopt};
}

std::optional<ParsedLyricLine> parse_enhanced_lrc_line(std::string_view line,
                                                       std::size_t line_number) {
    return enhanced_line(line, line_number, find_time_tags(line, '[', ']'));
}

std::optional<ParsedLyricLine> parse_inline_word_line(std::string_view line,
                                                      std::size_t line_number) {
    return inline_word_line(line, line_number, find_time_tags(line, '[', ']'));
}

std::vector<ParsedLyricLine> expand_time_tag_lines(const std::vector<TimeTag>& leading_tags,
                                                   const std::string& text, LinePrefixKind kind,
                                                   std::size_t line_number) {
    std::vector<ParsedLyricLine> lines;
    lines.reserve(leading_tags.size());
    for (std::size_t k = 0; k < leading_tags.size(); ++k) {
        ParsedLyricLine line;
        line.text = text;
        line.source_index = static_cast<double>(k) * 0.001 + static_cast<double>(line_number);
        line.start_ms = leading_tags[k].ms;
        line.end_ms = provisional_end(leading_tags[k].ms);
        line.prefix_kind = kind;
        line.format = LyricSourceFormat::Lrc;
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<ParsedLyricLine> parse_lrc_line(std::string_view line, std::size_t line_number) {
    std::vector<ParsedLyricLine> out;
    append_lrc_line(line, line_number, out);
    return out;
}

std::vector<ParsedLyricLine> parse_lrc_lyrics(std::string_view text) {
    std::vector<ParsedLyricLine> lines;
    // Most lines give at most one line; growing a vector of large records is what costs.
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::size_t number = 0;
    for (std::size_t pos = 0; pos < text.size(); ++number) {
        std::size_t lf = text.find('\n', pos);
        if (lf == std::string_view::npos) lf = text.size();
        const std::string_view line = trim_unicode_whitespace_view(text.substr(pos, lf - pos));
        pos = lf + 1;
        if (line.empty()) continue;
        append_lrc_line(line, number, lines);
    }
    return lines;
}

}  // namespace tavro::lyrics
