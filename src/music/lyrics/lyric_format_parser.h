#pragma once
// Our lyric-text parser for the word-timed formats QRC, YRC, LYS and ESLRC (LRC with a time tag
// after every word). Each parse reads the lines that fit its grammar, skips the rest, orders
// the lines stably by their first word and clamps every time to kMaxFormatTimeMs.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::lyrics {

// 999:99.999
inline constexpr std::uint64_t kMaxFormatTimeMs = 60039999;

struct LyricFormatWord {
    std::string text;  // as written, blanks kept
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

struct LyricFormatLine {
    std::vector<LyricFormatWord> words;
    std::string translation;   // always empty for these formats
    std::string romanisation;  // always empty for these formats
    std::uint64_t start = 0;   // the first word's start; 0 without words
    std::uint64_t end = 0;     // the last word's end; 0 without words
};

// "[digits,digits]" then words "text(start,duration)".
std::vector<LyricFormatLine> lyric_parse_qrc(std::string_view text);
// "[digits,digits]" then words "(start,duration,0)text".
std::vector<LyricFormatLine> lyric_parse_yrc(std::string_view text);
// "[0..255]" then words as in QRC.
std::vector<LyricFormatLine> lyric_parse_lys(std::string_view text);
// "[m:s.f]text[m:s.f]text[m:s.f]": a text between every two tags.
std::vector<LyricFormatLine> lyric_parse_lrc(std::string_view text);
// lyric_parse_lrc(prepare_eslrc_text(text)), each line prepared as it is read: a large text is
// not copied whole.
std::vector<LyricFormatLine> lyric_parse_eslrc(std::string_view text);

}  // namespace tavro::lyrics
