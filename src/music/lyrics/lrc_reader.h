#pragma once
// The LRC reader: plain lines with one or more leading time tags, enhanced lines with
// angle-bracket word times, and lines with square-bracket word times.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "music/lyrics/lyric_text.h"
#include "music/lyrics/parsed_lyric_line.h"

namespace tavro::lyrics {

// The text between tag a and the next tag b, invisible marks removed; nothing when empty.
std::optional<ParsedLyricWord> word_between_tags(std::string_view text, const TimeTag& a,
                                                 const TimeTag& b);

// "[line tag]<t>word<t>word<t>"; text before the line tag is not looked at.
std::optional<ParsedLyricLine> parse_enhanced_lrc_line(std::string_view line,
                                                       std::size_t line_number);
// "[t]word[t]word[t]".
std::optional<ParsedLyricLine> parse_inline_word_line(std::string_view line,
                                                      std::size_t line_number);
// One plain line per leading tag, all holding the one text.
std::vector<ParsedLyricLine> expand_time_tag_lines(const std::vector<TimeTag>& leading_tags,
                                                   const SharedText& text, LinePrefixKind kind,
                                                   std::size_t line_number);
// A trimmed, non-empty line in whichever of the three forms fits first.
std::vector<ParsedLyricLine> parse_lrc_line(std::string_view line, std::size_t line_number);

// The whole normalised text (lines end in LF only); unsorted, possibly empty. Empty as well when
// the lines would hold more text than kMaxLyricsTextBytes.
std::vector<ParsedLyricLine> parse_lrc_lyrics(std::string_view text);
// The lines, or nothing when their texts would add up to more than `max_text_bytes`: a text
// under k leading tags counts k times, which is looked at before its lines are made.
std::optional<std::vector<ParsedLyricLine>> parse_lrc_lyrics_within(std::string_view text,
                                                                    std::size_t max_text_bytes);

}  // namespace tavro::lyrics
