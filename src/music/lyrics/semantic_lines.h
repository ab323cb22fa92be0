#pragma once
// The one list of lines the lyric views need: every line of the display track with the
// translation, romanisation and other texts that belong to it (semantic lines, in ms), and the
// same lines in the form the views draw (display lines, in seconds).
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "music/lyrics/line_matching.h"
#include "music/lyrics/lyrics_payload.h"

namespace tavro::lyrics {

// Whether a time pair is close enough, or otherwise backed, to attach the other line.
bool lyric_line_pair_accept(const TrackLineMatch& match, const LinePair& pair,
                            const LyricTrackLine& main, const LyricTrackLine& other);

// (track index, track) of every track with the role, in document order.
std::vector<std::pair<std::size_t, const LyricTrack*>> collect_role_tracks(
    const LyricDocument& document, LyricTrackRole role);

// Attaches line `x` (of a track with `role`) to S as romanisation, translation or secondary
// text; `anchor` is the track line that S stands for.
void attach_secondary_text(SemanticLyricLine& s, const LyricTrackLine& anchor, LyricTrackRole role,
                           const LyricTrackLine& x);

// A word's romanisation as a word of its own, for every word that has one.
std::vector<LyricWord> roman_words_from_words(const std::vector<LyricWord>& words);
// The main line's romanised words: its own, else the romanisation line's when they line up
// word for word within 120 ms.
std::optional<std::vector<LyricWord>> roman_words_for_line(const LyricTrackLine& main,
                                                           const LyricTrackLine* roman);

// An English romanisation of a non-Latin line becomes the main text, the old main text its
// translation.
SemanticLyricLine fix_roman_translation(SemanticLyricLine s);
// Drops each line whose times and main text equal those of the last line kept.
std::vector<SemanticLyricLine> dedupe_semantic_lines(std::vector<SemanticLyricLine> sorted);

std::vector<SemanticLyricLine> build_semantic_lines(const LyricDocument& document);

std::vector<DisplayLyricWord> display_words_for_line(const SemanticLyricLine& s);
DisplayLyricLine to_display_line(const SemanticLyricLine& s);
std::vector<DisplayLyricLine> build_display_lines(const std::vector<SemanticLyricLine>& lines);

}  // namespace tavro::lyrics
