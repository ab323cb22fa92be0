#pragma once
// Turns the word format parser's lines into the engine's parsed lines.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "music/lyrics/lyric_format_parser.h"
#include "music/lyrics/parsed_lyric_line.h"

namespace tavro::lyrics {

// A time at or above this counts as missing.
inline constexpr std::uint64_t kMissingFormatTimeMs = kMaxFormatTimeMs + 1;

// The words that keep text once invisible marks are removed, sorted stably by start.
std::vector<LyricWord> convert_format_words(const std::vector<LyricFormatWord>& words,
                                            std::uint32_t provisional_start,
                                            std::uint32_t provisional_end);
// Nothing when the line has no text, translation, romanisation or kept word.
std::optional<ParsedLyricLine> convert_format_line(const LyricFormatLine& line, std::size_t index,
                                                   LyricSourceFormat format);
// Indices count every line of the result, the dropped ones too.
std::vector<ParsedLyricLine> convert_format_lines(const std::vector<LyricFormatLine>& lines,
                                                  LyricSourceFormat format);

}  // namespace tavro::lyrics
