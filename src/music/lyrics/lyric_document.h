#pragma once
// Builds the track document from the chosen reader lines: each line becomes up to three track
// lines (main, translation, romanisation), lines that start together form clusters of up to
// three, every line is placed into the track it fits best (or opens one), and the roles decide
// the main track and what is attached to it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "music/lyrics/lyrics_payload.h"
#include "music/lyrics/parsed_lyric_line.h"

namespace tavro::lyrics {

class TrackMatchMatrix;

// The words' romanisations, as words of their own (blank ones left out).
std::vector<LyricWord> roman_words_of_line(const ParsedLyricLine& line);
// Up to three track lines per reader line, in reader order (not yet sorted or clustered); the
// reader lines' texts and words move into them.
std::vector<LyricTrackLine> flatten_candidate_lines(std::vector<ParsedLyricLine> lines);
// By start, then source index (values that do not compare count as equal), then end; stable.
void sort_track_lines(std::vector<LyricTrackLine>& lines);

// A run of up to three sorted lines that start together.
struct LineCluster {
    std::size_t first = 0;  // index of its first line in the sorted list
    std::size_t count = 0;
};
std::vector<LineCluster> cluster_track_lines(const std::vector<LyricTrackLine>& sorted);

// Places every clustered line into a track (setting its cluster and slot) and returns the
// tracks in creation order.
std::vector<LyricTrack> assign_line_slots(std::vector<LyricTrackLine> sorted,
                                          const std::vector<LineCluster>& clusters);

// The main track's attachments: every other translation, romanization or secondary track.
std::vector<LyricTrackAttachment> build_track_attachments(const std::vector<LyricTrack>& tracks,
                                                          const TrackMatchMatrix& matrix,
                                                          std::size_t main);

// Compares the member names ("EnhancedLrc" < "Eslrc" < "Lrc" ...) as byte strings.
bool format_member_name_less(LyricSourceFormat a, LyricSourceFormat b);
// The distinct formats of the lines, ordered by member name.
std::vector<LyricSourceFormat> order_source_formats(const std::vector<LyricTrackLine>& lines);

// The document, or nothing when the lines yield no track line.
std::optional<LyricDocument> build_lyric_document(std::vector<ParsedLyricLine> lines);

}  // namespace tavro::lyrics
