#pragma once
// The text routines that every lyric reader shares: cleaning, the LRC timestamp grammar, the
// time-tag scan and the translation and romanisation prefixes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "music/lyrics/lyric_enums.h"

namespace tavro::lyrics {

// An optional '+' then one or more ASCII digits, nothing else, within the type's range.
std::optional<std::uint32_t> read_decimal_u32(std::string_view s);
std::optional<std::uint64_t> read_decimal_u64(std::string_view s);

// Removes every U+200B, then Unicode White_Space at both ends.
std::string clean_lyric_text(std::string_view s);
// Removes every U+2063 and U+200B and nothing else.
std::string strip_invisible_marks(std::string_view s);

// Thousandths: padded with '0' to three bytes, cut to three, read as a number.
std::optional<std::uint32_t> parse_fraction_ms(std::string_view fraction);
// "m:ss.fff" with blanks allowed at the ends. A total above 4294967295 ms is no timestamp.
std::optional<std::uint32_t> parse_lrc_timestamp(std::string_view tag_content);

struct TimeTag {
    std::size_t start = 0;  // the opening bracket
    std::size_t end = 0;    // just past the closing bracket
    std::uint32_t ms = 0;
};

// Every open..close pair whose content is a timestamp, left to right, never overlapping.
std::vector<TimeTag> find_time_tags(std::string_view text, char open, char close);

// The prefix marker at the start of the cleaned text, and the cleaned text after it.
std::pair<LinePrefixKind, std::string> classify_line_prefix(std::string_view text);

// Calls `f` with each line of `text`, split at LF with a CR before the LF dropped; a final LF
// ends the last line and starts none.
template <class F>
void for_each_text_line(std::string_view text, F&& f) {
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t lf = text.find('\n', pos);
        if (lf == std::string_view::npos) lf = text.size();
        std::string_view line = text.substr(pos, lf - pos);
        pos = lf + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        f(line);
    }
}

}  // namespace tavro::lyrics
