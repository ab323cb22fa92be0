#pragma once
// The lyrics payload that the lyric views draw from, and every record in it. Each record writes
// itself as one JSON object with its keys in a fixed order; an absent optional field is left
// out (never null), a present optional list is written even when empty, and a non-finite float
// is written as null. Times ending in _ms are whole milliseconds; the display records carry
// seconds. Line texts are shared: the records made from one line hold its one text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "music/lyrics/lyric_enums.h"
#include "music/lyrics/optional_list.h"
#include "music/lyrics/shared_text.h"
#include "music/lyrics/track_line_id.h"

namespace tavro::lyrics {

// One timed word (also the readers' word record).
struct LyricWord {
    std::string text;  // as written, blanks included
    std::uint32_t start_ms = 0;
    std::uint32_t end_ms = 0;
    std::optional<std::string> roman_text;

    void write_json(JsonWriter& w) const;
};

struct LyricScriptProfile {
    std::uint32_t latin_count = 0;
    std::uint32_t han_count = 0;
    std::uint32_t kana_count = 0;
    std::uint32_t hangul_count = 0;
    LyricScript dominant_script = LyricScript::Other;

    void write_json(JsonWriter& w) const;
};

struct LyricTrackLine {
    TrackLineId id;
    std::uint32_t start_ms = 0;
    std::uint32_t end_ms = 0;
    SharedText text;
    OptionalList<LyricWord> words;
    double source_index = 0;
    // 32 bits: the 64 MiB cap leaves far fewer lines than that.
    std::optional<std::uint32_t> cluster_index;
    std::optional<std::uint32_t> slot_index;
    std::optional<LyricExplicitRole> explicit_role;
    std::optional<LyricRoleSource> role_source;
    LyricSourceFormat source_format = LyricSourceFormat::Lrc;
    LyricScriptProfile script_profile;

    void write_json(JsonWriter& w) const;
};

struct LyricTrackAttachment {
    std::string track_id;
    LyricTrackRole role = LyricTrackRole::Unknown;
    double confidence = 0;
    double line_match_ratio = 0;

    void write_json(JsonWriter& w) const;
};

struct LyricRoleScores {
    double main = 0;
    double translation = 0;
    double romanization = 0;

    void write_json(JsonWriter& w) const;
};

struct LyricTrack {
    std::string id;
    LyricTrackRole role = LyricTrackRole::Unknown;
    LyricTimingMode timing_mode = LyricTimingMode::Line;
    LyricTrackSourceFormat source_format = LyricTrackSourceFormat::Mixed;
    LyricScript dominant_script = LyricScript::Other;
    std::optional<SharedText> lang;
    double confidence = 0;
    std::vector<LyricTrackLine> lines;
    std::vector<LyricTrackAttachment> attachments;
    std::optional<LyricRoleScores> scores;

    void write_json(JsonWriter& w) const;
};

struct LyricIssue {
    std::string code;
    std::string message;
    std::string severity;

    void write_json(JsonWriter& w) const;
};

// The one issue a document can carry.
LyricIssue unattached_tracks_issue();

struct LyricDocumentMetadata {
    std::uint64_t total_lines = 0;
    std::vector<LyricSourceFormat> source_formats;

    void write_json(JsonWriter& w) const;
};

struct LyricDocument {
    LyricDocumentMetadata metadata;
    std::vector<LyricTrack> tracks;
    std::vector<LyricIssue> issues;
    double confidence = 0;
    std::optional<std::string> display_track_id;

    void write_json(JsonWriter& w) const;
};

struct SemanticLyricLine {
    std::uint32_t start_ms = 0;
    std::uint32_t end_ms = 0;
    SharedText main_text;
    OptionalList<LyricWord> main_words;
    std::optional<SharedText> translation_text;
    std::optional<SharedText> roman_text;
    OptionalList<LyricWord> roman_words;
    OptionalList<SharedText> secondary_texts;
    LyricRoleSource confidence = LyricRoleSource::Heuristic;  // written as its string

    void write_json(JsonWriter& w) const;
};

struct DisplayLyricWord {
    std::string text;
    double start = 0;  // seconds
    double end = 0;
    std::optional<std::string> romaji;

    void write_json(JsonWriter& w) const;
};

struct DisplayLyricLine {
    double time = 0;  // seconds
    double end_time = 0;
    SharedText text;
    SharedText translation;  // empty when there is none
    SharedText romaji;
    std::optional<std::vector<DisplayLyricWord>> words;
    std::optional<std::vector<SharedText>> secondary;

    void write_json(JsonWriter& w) const;
};

// The whole reply of one lyrics request. Its display lines are the display form of each
// semantic line (build_display_lines), made one by one as they are written, not kept.
struct LyricsPayload {
    std::string raw_lyrics;  // exactly as loaded
    std::optional<LyricDocument> document;
    std::vector<SemanticLyricLine> semantic_lines;

    void write_json(JsonWriter& w) const;
};

}  // namespace tavro::lyrics
