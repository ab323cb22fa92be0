/*
 * Converts parsed format lines to engine lines, dropping those with nothing to show. Times settle
 * in two passes: the line's own times, or defaults, first give provisional bounds that fill gaps
 * in its words; the kept words then supply whichever line time was missing and may push the end
 * later.
 */
#include "music/lyrics/format_line_conversion.h"

#include <algorithm>

#include "music/lyrics/large_reserve.h"
#include "music/lyrics/lyric_text.h"

namespace tavro::lyrics {

namespace {
// Each cast of a time to 32 bits below is made only after this test.
bool present(std::uint64_t ms) {
    return ms < kMissingFormatTimeMs;
}

// Emptiness is judged after cleaning, so a text that cleans down to nothing counts as absent.
std::optional<std::string> non_empty_clean(const std::string& s) {
    std::string c = clean_lyric_text(s);
    if (c.empty()) return std::nullopt;
    return c;
}
}  // namespace

std::vector<LyricWord> convert_format_words(const std::vector<LyricFormatWord>& words,
                                            std::uint32_t provisional_start,
                                            std::uint32_t provisional_end) {
    std::vector<LyricWord> kept;
    for (const auto& w : words) {
        std::string text = strip_invisible_marks(w.text);
        if (text.empty()) continue;
        const auto start =
            present(w.start) ? static_cast<std::uint32_t>(w.start) : provisional_start;
        const auto end = present(w.end) ? static_cast<std::uint32_t>(w.end) : provisional_end;
        // An end before the start is raised to it: 2000 to 1500 becomes 2000 to 2000.
        kept.push_back({std::move(text), start, std::max(end, start), std::nullopt});
    }
    // Words without a start all share the provisional one, so the sort must be stable to keep them
    // in source order.
    std::stable_sort(kept.begin(), kept.end(), [](const LyricWord& a, const LyricWord& b) {
        return a.start_ms < b.start_ms;
    });
    return kept;
}

std::optional<ParsedLyricLine> convert_format_line(const LyricFormatLine& line, std::size_t index,
                                                   LyricSourceFormat format) {
    const auto s = present(line.start) ? static_cast<std::uint32_t>(line.start) : 0u;
    // Without an end the words get 500 ms: a start of 12000 gives 12500.
    auto e = present(line.end) ? static_cast<std::uint32_t>(line.end) : s + 500;
    e = std::max(e, s);

    std::vector<LyricWord> kept = convert_format_words(line.words, s, e);
    std::string joined;  // every parsed word counts, dropped ones too
    for (const auto& w : line.words) joined += w.text;
    auto [kind, text] = classify_line_prefix(clean_lyric_text(joined));
    auto translation = non_empty_clean(line.translation);
    auto roman = non_empty_clean(line.romanisation);
    if (text.empty() && !translation && !roman && kept.empty()) return std::nullopt;

    std::uint32_t start = s;
    if (present(line.start)) {
        start = static_cast<std::uint32_t>(line.start);
    } else if (!kept.empty()) {
        // The words are sorted, so the first has the earliest start. A line with no times and one
        // word at 3000 to 3400 takes exactly those times, not 0 to 500.
        start = kept.front().start_ms;
    }
    std::uint32_t end = e;
    if (present(line.end)) {
        end = static_cast<std::uint32_t>(line.end);
    } else if (!kept.empty()) {
        end = kept.back().end_ms;
    }
    // Words may outlast the line's stated end: a line ending at 2000 whose last word ends at 2300
    // ends at 2300.
    if (!kept.empty()) end = std::max({end, kept.front().start_ms, kept.back().end_ms});

    ParsedLyricLine out;
    out.text = std::move(text);
    if (!kept.empty()) out.words = std::move(kept);
    out.translation = std::move(translation);
    out.roman = std::move(roman);
    out.source_index = static_cast<double>(index);
    out.start_ms = start;
    out.end_ms = end;
    out.prefix_kind = kind;
    out.format = format;
    return out;
}

std::vector<ParsedLyricLine> convert_format_lines(const std::vector<LyricFormatLine>& lines,
                                                  LyricSourceFormat format) {
    std::vector<ParsedLyricLine> out;
    reserve_large(out, lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The input index is passed on, so dropping the second of three lines leaves source
        // indices 0 and 2.
        if (auto l = convert_format_line(lines[i], i, format)) out.push_back(std::move(*l));
    }
    return out;
}

}  // namespace tavro::lyrics
