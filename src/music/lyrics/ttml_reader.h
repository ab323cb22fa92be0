#pragma once
// The TTML reader: no XML parser, six fixed patterns (the element and markup patterns scanned
// by hand, in time linear in the text). Each `p` with a readable begin time is one line; spans
// with a translation or romanisation role give that line's translation and romanisation, and
// leave the main text where they stand. Times are per line only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "music/lyrics/parsed_lyric_line.h"

namespace tavro::lyrics {

// "1500ms", "1.5s" or a clock value read as an LRC timestamp.
std::optional<std::uint32_t> parse_ttml_time(std::string_view value);
// Deletes every "<...>" run, then cleans the text. Entities stay as written.
std::string strip_ttml_markup(std::string_view text);

// Lines in paragraph order, possibly empty.
std::vector<ParsedLyricLine> parse_ttml_lyrics(std::string_view text);

}  // namespace tavro::lyrics
