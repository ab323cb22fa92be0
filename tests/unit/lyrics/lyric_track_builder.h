/*
 * Builds lines and tracks for tests from a few arguments, deriving the rest, such as end times and
 * scripts. Some functions make a line; others take one by value, change a single aspect and return
 * it, so calls can be nested. Finished lines are then handed to the track builder, which works out
 * one script from all of them.
 */
#pragma once
// Test-only builders of track lines, tracks and documents.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "music/lyrics/lyrics_payload.h"
#include "music/lyrics/parsed_lyric_line.h"
#include "music/lyrics/script_heuristics.h"

namespace tavro::lyrics::testing {

// A reader line of three seconds.
inline ParsedLyricLine parsed(std::uint32_t start, std::string text, double index,
                              LyricSourceFormat format = LyricSourceFormat::Lrc) {
    ParsedLyricLine l;
    l.text = std::move(text);
    l.start_ms = start;
    l.end_ms = start + 3000;
    l.source_index = index;
    l.format = format;
    return l;
}

inline ParsedLyricLine marked(ParsedLyricLine l, LinePrefixKind prefix) {
    l.prefix_kind = prefix;
    return l;
}

inline LyricTrackLine track_line(std::uint32_t start, std::string text,
                                 std::optional<std::uint64_t> cluster = std::nullopt,
                                 std::optional<std::uint64_t> slot = std::nullopt) {
    LyricTrackLine l;
    l.start_ms = start;
    l.end_ms = start + 1000;
    // The profile must be taken before the next statement moves the text away.
    l.script_profile = script_profile(text);
    l.text = std::move(text);
    // The index follows the start, so 2500 gives 2.5 and lines sort the same way by either.
    l.source_index = start / 1000.0;
    l.cluster_index = cluster;
    l.slot_index = slot;
    l.role_source = LyricRoleSource::Heuristic;
    return l;
}

// By default this also replaces the heuristic source that track_line sets.
inline LyricTrackLine with_role(LyricTrackLine l, LyricExplicitRole role,
                                LyricRoleSource source = LyricRoleSource::Explicit) {
    l.explicit_role = role;
    l.role_source = source;
    return l;
}

inline LyricTrackLine with_words(LyricTrackLine l, std::vector<LyricWord> words) {
    l.words = std::move(words);
    return l;
}

// A track of the lines, its script that of their texts together.
inline LyricTrack track_of(std::string id, std::vector<LyricTrackLine> lines,
                           LyricTrackRole role = LyricTrackRole::Unknown) {
    LyricTrack t;
    t.id = std::move(id);
    t.role = role;
    std::string all;
    // The blank keeps the texts of neighbouring lines apart.
    for (const auto& l : lines) all += l.text.str() + " ";
    t.dominant_script = script_profile(all).dominant_script;
    // Moved only now, since the loop above still reads the lines.
    t.lines = std::move(lines);
    return t;
}

}  // namespace tavro::lyrics::testing
