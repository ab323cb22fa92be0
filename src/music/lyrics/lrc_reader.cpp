/*
 * Reads lyric text line by line and turns time-tagged lines into line records, with word times
 * where the tags give them. parse_lrc_lyrics_within cuts the text at LF, trims each piece and
 * hands it to append_lrc_line, which tries the angle-bracket form, then the square-bracket word
 * form, then plain leading tags. One result list and one TextBudget pass through all those calls,
 * and the first refusal by the budget drops the whole result. The single-line entry points run the
 * same helpers, so a line reads alike either way.
 */
#include "music/lyrics/lrc_reader.h"

#include <algorithm>
#include <limits>

#include "music/lyrics/large_reserve.h"
#include "music/lyrics/lyrics_limits.h"
#include "support/icu/unicode_text.h"

namespace tavro::lyrics {

namespace {

constexpr std::uint32_t kProvisionalLengthMs = 5000;

// Compares before adding because the sum could wrap to a time before the start: 12000 gives 17000,
// while a start above 4294962295 gives 4294967295.
std::uint32_t provisional_end(std::uint32_t start) {
    const std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
    return start > max - kProvisionalLengthMs ? max : start + kProvisionalLengthMs;
}

// The words between consecutive tags, in order, skipping pairs that give none.
std::vector<ParsedLyricWord> words_between(std::string_view text,
                                           const std::vector<TimeTag>& tags) {
    std::vector<ParsedLyricWord> words;
    // The last tag only closes the word before it. Writing the bound as i + 1 keeps an empty tag
    // list from wrapping, which size() - 1 would do.
    for (std::size_t i = 0; i + 1 < tags.size(); ++i) {
        if (auto w = word_between_tags(text, tags[i], tags[i + 1])) words.push_back(std::move(*w));
    }
    return words;
}

// Adds no separator, so the spacing of the line text comes from the words themselves.
std::string joined_text(const std::vector<ParsedLyricWord>& words) {
    std::string out;
    for (const auto& w : words) out += w.text;
    return out;
}

ParsedLyricLine worded_line(std::vector<ParsedLyricWord> words, std::string_view joined,
                            std::size_t line_number, std::uint32_t start_ms,
                            std::uint32_t last_tag_ms, LyricSourceFormat format) {
    // Only the joined text is classified; the words are stored as they were cut, so the line text
    // and its words need not spell the same.
    auto [kind, text] = classify_line_prefix(joined);
    ParsedLyricLine line;
    line.text = std::move(text);
    line.words = std::move(words);
    line.source_index = static_cast<double>(line_number);
    line.start_ms = start_ms;
    // Tags may run backwards: a start of 9000 with a last tag of 7000 ends at 9000, so no line
    // ends before it starts.
    line.end_ms = std::max(last_tag_ms, start_ms);
    line.prefix_kind = kind;
    line.format = format;
    return line;
}

// The plain line of the k-th leading tag.
ParsedLyricLine expanded_line(const TimeTag& tag, std::size_t k, const SharedText& text,
                              LinePrefixKind kind, std::size_t line_number) {
    ParsedLyricLine line;
    line.text = text;
    line.source_index = static_cast<double>(k) * 0.001 + static_cast<double>(line_number);
    line.start_ms = tag.ms;
    line.end_ms = provisional_end(tag.ms);
    line.prefix_kind = kind;
    line.format = LyricSourceFormat::Lrc;
    return line;
}

// The two worded forms, from the square-bracket tags of the whole line (found once per line).
std::optional<ParsedLyricLine> enhanced_line(std::string_view line, std::size_t line_number,
                                             const std::vector<TimeTag>& square) {
    if (square.empty()) return std::nullopt;
    const TimeTag& line_tag = square.front();
    // The angle tags' offsets count from here, so words_between must be given rest and not line.
    const std::string_view rest = line.substr(line_tag.end);
    const auto angle = find_time_tags(rest, '<', '>');
    if (angle.size() < 2) return std::nullopt;
    // Visible text before the first angle tag belongs to no word and would be lost, so such a line
    // is left to the other forms. A second square tag there counts as such text.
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
    // Words that clean down to nothing are refused, and append_lrc_line goes on to the plain form.
    if (joined.empty()) return std::nullopt;
    // The first word kept sets the start, not the first tag: touching tags at 1000 and 2000, then
    // a word, then a tag at 3000 give a line from 2000 to 3000.
    const std::uint32_t start = words.front().start_ms;
    return worded_line(std::move(words), joined, line_number, start, tags.back().ms,
                       LyricSourceFormat::Eslrc);
}

// The text bytes of the lines made so far, against the most they may hold.
struct TextBudget {
    std::size_t used = 0;
    std::size_t max = 0;

    // Takes `lines` lines of `bytes` each; false (taking nothing) when they pass the most.
    bool take(std::size_t lines, std::size_t bytes) {
        // Dividing avoids overflow in lines * bytes, and used never passes max, so the subtraction
        // cannot wrap. With 40 of 100 used, 3 lines of 20 fit (60 / 20 = 3), but 3 of 21 do not
        // (60 / 21 = 2).
        if (bytes != 0 && lines > (max - used) / bytes) return false;
        used += lines * bytes;
        return true;
    }
};

// parse_lrc_line, appending to out; false when the budget runs out.
bool append_lrc_line(std::string_view line, std::size_t line_number,
                     std::vector<ParsedLyricLine>& out, TextBudget& budget) {
    auto tags = find_time_tags(line, '[', ']');
    if (auto enhanced = enhanced_line(line, line_number, tags)) {
        if (!budget.take(1, enhanced->text.size())) return false;
        out.push_back(std::move(*enhanced));
        return true;
    }
    // True means "carry on", even when the line gave nothing; false is kept for the budget.
    if (tags.empty() || tags.front().start != 0) return true;
    // Counts the tags that touch each other from the start of the line; even a space ends the run.
    std::size_t leading = 1;
    while (leading < tags.size() && tags[leading].start == tags[leading - 1].end) ++leading;
    const std::string_view rest = line.substr(tags[leading - 1].end);
    // Without brackets after the run, all tags touch and no word can lie between them, so the
    // attempt is skipped. Brackets that are no time tags fail the attempt and stay in the plain
    // text.
    if (rest.find('[') != std::string_view::npos && rest.find(']') != std::string_view::npos) {
        if (auto inline_line = inline_word_line(line, line_number, tags)) {
            if (!budget.take(1, inline_line->text.size())) return false;
            out.push_back(std::move(*inline_line));
            return true;
        }
    }
    auto [kind, text] = classify_line_prefix(rest);
    if (text.empty()) return true;
    // Must come before the text is moved from, and before the list grows, so a refused line
    // reserves nothing.
    if (!budget.take(leading, text.size())) return false;
    // A line of many tags would otherwise grow the list by doubling, well past its lines.
    if (out.capacity() - out.size() < leading)
        reserve_large(out, std::max(out.size() + leading, out.capacity() + out.capacity() / 2));
    const SharedText shared(std::move(text));
    for (std::size_t k = 0; k < leading; ++k)
        out.push_back(expanded_line(tags[k], k, shared, kind, line_number));
    return true;
}

}  // namespace

std::optional<ParsedLyricWord> word_between_tags(std::string_view text, const TimeTag& a,
                                                 const TimeTag& b) {
    // Touching or overlapping tags hold no word; this also keeps the length below from wrapping.
    if (b.start <= a.end) return std::nullopt;
    std::string word = strip_invisible_marks(text.substr(a.end, b.start - a.end));
    if (word.empty()) return std::nullopt;
    // A closing tag earlier than the opening one gives a word of no length: 5000 then 4000 ends at
    // 5000.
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
                                                   const SharedText& text, LinePrefixKind kind,
                                                   std::size_t line_number) {
    std::vector<ParsedLyricLine> lines;
    lines.reserve(leading_tags.size());
    for (std::size_t k = 0; k < leading_tags.size(); ++k)
        lines.push_back(expanded_line(leading_tags[k], k, text, kind, line_number));
    return lines;
}

std::vector<ParsedLyricLine> parse_lrc_line(std::string_view line, std::size_t line_number) {
    std::vector<ParsedLyricLine> out;
    // The largest possible limit stands for no limit, so the returned flag is not read.
    TextBudget unlimited{0, std::numeric_limits<std::size_t>::max()};
    append_lrc_line(line, line_number, out, unlimited);
    return out;
}

std::vector<ParsedLyricLine> parse_lrc_lyrics(std::string_view text) {
    return parse_lrc_lyrics_within(text, kMaxLyricsTextBytes)
        .value_or(std::vector<ParsedLyricLine>());
}

std::optional<std::vector<ParsedLyricLine>> parse_lrc_lyrics_within(std::string_view text,
                                                                    std::size_t max_text_bytes) {
    std::vector<ParsedLyricLine> lines;
    // Most lines give at most one line; growing a vector of large records is what costs.
    reserve_large(lines, static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    TextBudget budget{0, max_text_bytes};
    std::size_t number = 0;
    // The number goes up in the loop header, so blank lines skipped by continue still count and
    // source_index follows the line's place in the text, from 0.
    for (std::size_t pos = 0; pos < text.size(); ++number) {
        std::size_t lf = text.find('\n', pos);
        if (lf == std::string_view::npos) lf = text.size();
        // Trimming matters to the plain form, which wants its first tag at offset 0.
        const std::string_view line = trim_unicode_whitespace_view(text.substr(pos, lf - pos));
        pos = lf + 1;
        if (line.empty()) continue;
        if (!append_lrc_line(line, number, lines, budget)) return std::nullopt;
    }
    return lines;
}

}  // namespace tavro::lyrics
