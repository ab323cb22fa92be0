#pragma once
// What every lyric reader hands to the engine (internal, never serialised).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "music/lyrics/lyric_enums.h"
#include "music/lyrics/lyrics_payload.h"

namespace tavro::lyrics {

// The readers' word is the payload's word.
using ParsedLyricWord = LyricWord;

struct ParsedLyricLine {
    SharedText text;                        // after cleaning and prefix removal; may be empty
    OptionalList<ParsedLyricWord> words;    // absent for a line timed as a whole
    std::optional<SharedText> translation;  // absent when empty
    std::optional<SharedText> roman;        // absent when empty
    // Orders lines that start together: the source line number (LRC, plus k * 0.001 for the
    // k-th of several leading tags), the paragraph ordinal (TTML) or the index in the word
    // format parser's output.
    double source_index = 0;
    std::uint32_t start_ms = 0;
    std::uint32_t end_ms = 0;
    LinePrefixKind prefix_kind = LinePrefixKind::None;
    LyricSourceFormat format = LyricSourceFormat::Lrc;
};

// One reader run's result: lines sorted by start and with their ends fixed. The format is the
// reader's; each line keeps its own.
struct LyricParseCandidate {
    std::vector<ParsedLyricLine> lines;
    LyricSourceFormat format = LyricSourceFormat::Lrc;
};

}  // namespace tavro::lyrics
