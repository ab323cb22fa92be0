/*
 * Turns raw lyric text into timed lines and into the payload built from them. The text is first
 * freed of byte order marks and CR line breaks, then given to the format readers; a reader that
 * finds lines adds a candidate, whose lines are sorted and get their end times. Candidates are
 * ranked by score, then line count, then format, and the lines of the best one become the
 * document, from which the semantic lines are built. The overloads without a decoder pass
 * qrc_lyric_decode to those that take one.
 */
#include "music/lyrics/lyrics_engine.h"

#include <algorithm>
#include <limits>

#include "music/lyrics/format_line_conversion.h"
#include "music/lyrics/lrc_reader.h"
#include "music/lyrics/lyric_document.h"
#include "music/lyrics/lyric_format_parser.h"
#include "music/lyrics/lyrics_limits.h"
#include "music/lyrics/semantic_lines.h"
#include "music/lyrics/time_order.h"
#include "music/lyrics/ttml_reader.h"
#include "support/icu/unicode_text.h"

namespace tavro::lyrics {

namespace {

bool is_bom_at(std::string_view s, std::size_t i) {
    return i + 2 < s.size() && s[i] == '\xEF' && s[i + 1] == '\xBB' && s[i + 2] == '\xBF';
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Gives a line without a successor five seconds. The test subtracts from the maximum because start
// + 5000 could wrap: 4294967000 yields 4294967295, not a small number.
std::uint32_t provisional_end(std::uint32_t start) {
    const std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
    return start > max - 5000 ? max : start + 5000;
}

}  // namespace

std::string normalize_lyrics_text(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    // The next CR and the next first byte of a mark, each looked for again once passed: the
    // runs between them go out whole.
    std::size_t cr = std::min(raw.find('\r'), raw.size());
    std::size_t mark = std::min(raw.find('\xEF'), raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        if (cr < i) cr = std::min(raw.find('\r', i), raw.size());
        if (mark < i) mark = std::min(raw.find('\xEF', i), raw.size());
        if (const std::size_t end = std::min(cr, mark); end != i) {
            out.append(raw, i, end - i);
            i = end;
            continue;
        }
        if (is_bom_at(raw, i)) {
            i += 3;
            continue;
        }
        // The byte EF also begins other characters, such as the full-width colon (EF BC 9A), so
        // one that starts no mark is copied as it is.
        if (raw[i] != '\r') {
            out.push_back(raw[i++]);
            continue;
        }
        // The marks are deleted first, so CR U+FEFF LF is one line break too.
        out.push_back('\n');
        std::size_t j = i + 1;
        while (is_bom_at(raw, j)) j += 3;
        // A following LF is swallowed with its CR, so "a\r\nb" and "a\rb" both become "a\nb".
        i = j < raw.size() && raw[j] == '\n' ? j + 1 : j;
    }
    return out;
}

// Gives the digits with the white space between them removed and their case kept, or nothing when
// the text is not wholly hex.
std::optional<std::string> encrypted_qrc_hex(std::string_view text) {
    std::string hex;
    for (std::size_t i = 0; i < text.size();) {
        if (is_hex_digit(text[i])) {
            hex.push_back(text[i++]);
            continue;
        }
        const std::size_t blank = unicode_whitespace_length_at(text, i);
        if (blank == 0) return std::nullopt;  // any other character ends the test early
        i += blank;
    }
    // Two digits make a byte, so an odd count is refused. 64 digits are still too few and 66 are
    // enough; empty text fails here too.
    if (hex.size() % 2 != 0 || hex.size() <= 64) return std::nullopt;
    return hex;
}

bool is_encrypted_qrc_text(std::string_view text) {
    return encrypted_qrc_hex(text).has_value();
}

// The higher number wins, but only between candidates that tie on both score and line count.
int format_priority(LyricSourceFormat format) {
    switch (format) {
        case LyricSourceFormat::Lrc:
            return 0;
        case LyricSourceFormat::EnhancedLrc:
            return 6;
        case LyricSourceFormat::Eslrc:
            return 1;
        case LyricSourceFormat::Yrc:
            return 4;
        case LyricSourceFormat::Qrc:
            return 3;
        case LyricSourceFormat::Lys:
            return 2;
        case LyricSourceFormat::Ttml:
            return 5;
    }
    return 0;
}

void push_parse_candidate(std::vector<LyricParseCandidate>& candidates, LyricSourceFormat format,
                          std::vector<ParsedLyricLine> lines) {
    // A reader that found nothing adds no candidate, so a chosen candidate has at least one line.
    if (lines.empty()) return;
    // Sorting comes first because each end time below looks at the line that follows.
    sort_in_time_order(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto& line = lines[i];
        const std::uint32_t next =
            i + 1 < lines.size() ? lines[i + 1].start_ms : provisional_end(line.start_ms);
        // An end is only ever raised. A line from 1000 to 1500 before one at 3000 ends at 3000,
        // while one that already ends at 3500 keeps that and overlaps; a last line at 3000 ends at
        // 8000 or later.
        line.end_ms = std::max({line.end_ms, line.start_ms, next});
    }
    candidates.push_back({std::move(lines), format});
}

std::int64_t candidate_score(const LyricParseCandidate& candidate) {
    std::int64_t score = 0;
    for (const auto& line : candidate.lines) {
        if (line.words && !line.words->empty()) score += 2;
        if (line.translation && !line.translation->empty()) score += 1;
        if (line.roman && !line.roman->empty()) score += 1;
    }
    return score;
}

std::weak_ordering compare_parse_candidates(const LyricParseCandidate& a,
                                            const LyricParseCandidate& b) {
    // Better sorts first, so each comparison runs from b to a.
    if (auto c = candidate_score(b) <=> candidate_score(a); c != 0) return c;
    if (auto c = b.lines.size() <=> a.lines.size(); c != 0) return c;
    // Two candidates of the same format can still compare equal, which is why the ordering is
    // weak.
    return format_priority(b.format) <=> format_priority(a.format);
}

// The order of the pushes matters: on a full tie the earlier candidate wins, so decoded QRC goes
// ahead of QRC read from the text itself.
std::vector<LyricParseCandidate> collect_parse_candidates(std::string_view normalized,
                                                          const QrcDecoder& decode_qrc) {
    std::vector<LyricParseCandidate> candidates;
    // Read first, though appended last: a text whose lines would pass the limit counts as no
    // lyrics, and no other reader needs to run.
    auto lrc = parse_lrc_lyrics_within(normalized, kMaxLyricsTextBytes);
    if (!lrc) return candidates;
    if (normalized.find("<tt") != std::string_view::npos)
        push_parse_candidate(candidates, LyricSourceFormat::Ttml, parse_ttml_lyrics(normalized));
    if (auto hex = encrypted_qrc_hex(normalized); hex && decode_qrc) {
        // The decoded text does not pass through normalize_lyrics_text; the QRC reader itself
        // drops a CR before an LF and ends a line at an inner one.
        const std::string plain = decode_qrc(*hex);
        push_parse_candidate(candidates, LyricSourceFormat::Qrc,
                             convert_format_lines(lyric_parse_qrc(plain), LyricSourceFormat::Qrc));
    }
    push_parse_candidate(candidates, LyricSourceFormat::Yrc,
                         convert_format_lines(lyric_parse_yrc(normalized), LyricSourceFormat::Yrc));
    push_parse_candidate(candidates, LyricSourceFormat::Qrc,
                         convert_format_lines(lyric_parse_qrc(normalized), LyricSourceFormat::Qrc));
    push_parse_candidate(candidates, LyricSourceFormat::Lys,
                         convert_format_lines(lyric_parse_lys(normalized), LyricSourceFormat::Lys));
    push_parse_candidate(
        candidates, LyricSourceFormat::Eslrc,
        convert_format_lines(lyric_parse_eslrc(normalized), LyricSourceFormat::Eslrc));
    push_parse_candidate(candidates, LyricSourceFormat::Lrc, std::move(*lrc));
    return candidates;
}

std::vector<ParsedLyricLine> choose_parse_candidate(std::vector<LyricParseCandidate> candidates) {
    // Needed before front() below, which must not be called on an empty vector.
    if (candidates.empty()) return {};
    // Stable, so equal candidates stay in the order in which they were collected.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const LyricParseCandidate& a, const LyricParseCandidate& b) {
                         return compare_parse_candidates(a, b) < 0;
                     });
    return std::move(candidates.front().lines);
}

std::vector<ParsedLyricLine> read_lyric_lines(std::string_view raw) {
    return read_lyric_lines(raw, [](std::string_view hex) { return qrc_lyric_decode(hex); });
}

// Text with neither a CR nor a U+FEFF is read in place, with the same result, since
// normalize_lyrics_text would return it unchanged.
std::vector<ParsedLyricLine> read_lyric_lines(std::string_view raw, const QrcDecoder& decode_qrc) {
    // Most texts have nothing to normalise, and a copy of a large one costs its size again.
    if (raw.find('\r') == std::string_view::npos &&
        raw.find("\xEF\xBB\xBF") == std::string_view::npos)
        return choose_parse_candidate(collect_parse_candidates(raw, decode_qrc));
    const std::string normalized = normalize_lyrics_text(raw);
    return choose_parse_candidate(collect_parse_candidates(normalized, decode_qrc));
}

LyricsPayload build_lyrics_payload(std::string raw) {
    return build_lyrics_payload(std::move(raw),
                                [](std::string_view hex) { return qrc_lyric_decode(hex); });
}

LyricsPayload build_lyrics_payload(std::string raw, const QrcDecoder& decode_qrc) {
    LyricsPayload payload;
    // The reader lines move into the document, which drops what is left of them.
    payload.document = build_lyric_document(read_lyric_lines(raw, decode_qrc));
    // Without a document the semantic lines keep their initial value.
    if (payload.document) payload.semantic_lines = build_semantic_lines(*payload.document);
    // Moved last, because the reading above still views raw. The payload therefore carries the
    // text as it came in, with its CRs and marks.
    payload.raw_lyrics = std::move(raw);
    return payload;
}

}  // namespace tavro::lyrics
