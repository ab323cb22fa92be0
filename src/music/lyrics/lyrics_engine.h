#pragma once
// The payload engine: it normalises the raw text, runs every lyric reader on it, turns each
// non-empty result into a candidate (sorted, ends fixed), keeps the best one and builds the
// document, semantic lines and display lines from its lines. Pure: no state, no I/O; calls may
// run side by side.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "music/lyrics/parsed_lyric_line.h"
#include "music/lyrics/qrc_decode.h"

namespace tavro::lyrics {

// Deletes every U+FEFF, then CR LF -> LF, then CR -> LF.
std::string normalize_lyrics_text(std::string_view raw);

// The text without Unicode White_Space when that is an even number, above 64, of ASCII
// hexadecimal digits; nothing otherwise.
std::optional<std::string> encrypted_qrc_hex(std::string_view text);
bool is_encrypted_qrc_text(std::string_view text);

// The tie-break value of a candidate's format; higher wins.
int format_priority(LyricSourceFormat format);

// Appends {lines, format} unless lines is empty: lines sorted stably by start, source index and
// end, then each end raised to the next line's start (the last one to start + 5000).
void push_parse_candidate(std::vector<LyricParseCandidate>& candidates, LyricSourceFormat format,
                          std::vector<ParsedLyricLine> lines);

// 2 per line with words, +1 for a translation, +1 for a romanisation.
std::int64_t candidate_score(const LyricParseCandidate& candidate);
// less: a is the better one (higher score, then more lines, then higher format priority).
std::weak_ordering compare_parse_candidates(const LyricParseCandidate& a,
                                            const LyricParseCandidate& b);

// Every reader's candidate for the normalised text, in reader order (at most seven); none when
// the LRC reader's lines would hold more text than kMaxLyricsTextBytes.
std::vector<LyricParseCandidate> collect_parse_candidates(std::string_view normalized,
                                                          const QrcDecoder& decode_qrc);
// The best candidate's lines (a full tie goes to the earlier one); empty without candidates.
std::vector<ParsedLyricLine> choose_parse_candidate(std::vector<LyricParseCandidate> candidates);

// The chosen lines for a raw lyrics text: what the document assembly is built from.
std::vector<ParsedLyricLine> read_lyric_lines(std::string_view raw);
std::vector<ParsedLyricLine> read_lyric_lines(std::string_view raw, const QrcDecoder& decode_qrc);

// The whole payload for a raw lyrics text, which it keeps unchanged as rawLyrics. Never fails:
// a text that no reader understands gives no document and no lines.
LyricsPayload build_lyrics_payload(std::string raw);
LyricsPayload build_lyrics_payload(std::string raw, const QrcDecoder& decode_qrc);

}  // namespace tavro::lyrics
