#include "music/lyrics/lyrics_payload.h"

#include "music/lyrics/semantic_lines.h"

namespace tavro::lyrics {

namespace {
template <class T>
void optional_field(JsonWriter& w, std::string_view key, const std::optional<T>& v) {
    if (v) w.field(key, *v);
}

template <class T>
void optional_field(JsonWriter& w, std::string_view key, const OptionalList<T>& v) {
    if (v) w.field(key, *v);
}

template <class E>
void optional_enum(JsonWriter& w, std::string_view key, const std::optional<E>& v) {
    if (v) w.field(key, json_name(*v));
}
}  // namespace

void LyricWord::write_json(JsonWriter& w) const {
    w.begin_object().field("text", text).field("startMs", start_ms).field("endMs", end_ms);
    optional_field(w, "romanText", roman_text);
    w.end_object();
}

void LyricScriptProfile::write_json(JsonWriter& w) const {
    w.begin_object()
        .field("latinCount", latin_count)
        .field("hanCount", han_count)
        .field("kanaCount", kana_count)
        .field("hangulCount", hangul_count)
        .field("dominantScript", json_name(dominant_script))
        .end_object();
}

void LyricTrackLine::write_json(JsonWriter& w) const {
    TrackLineId::Buffer id_text;
    w.begin_object()
        .field("id", id.text(id_text))
        .field("startMs", start_ms)
        .field("endMs", end_ms)
        .field("text", text);
    optional_field(w, "words", words);
    w.field("sourceIndex", source_index);
    optional_enum(w, "explicitRole", explicit_role);
    optional_enum(w, "roleSource", role_source);
    optional_field(w, "clusterIndex", cluster_index);
    optional_field(w, "slotIndex", slot_index);
    w.field("sourceFormat", json_name(source_format))
        .field("scriptProfile", script_profile)
        .end_object();
}

void LyricTrackAttachment::write_json(JsonWriter& w) const {
    w.begin_object()
        .field("trackId", track_id)
        .field("role", json_name(role))
        .field("confidence", confidence)
        .field("lineMatchRatio", line_match_ratio)
        .end_object();
}

void LyricRoleScores::write_json(JsonWriter& w) const {
    w.begin_object()
        .field("main", main)
        .field("translation", translation)
        .field("romanization", romanization)
        .end_object();
}

void LyricTrack::write_json(JsonWriter& w) const {
    w.begin_object().field("id", id).field("role", json_name(role));
    optional_field(w, "lang", lang);
    w.field("timingMode", json_name(timing_mode))
        .field("sourceFormat", json_name(source_format))
        .field("confidence", confidence)
        .field("dominantScript", json_name(dominant_script))
        .field("lines", lines)
        .field("attachments", attachments);
    optional_field(w, "scores", scores);
    w.end_object();
}

void LyricIssue::write_json(JsonWriter& w) const {
    w.begin_object()
        .field("code", code)
        .field("message", message)
        .field("severity", severity)
        .end_object();
}

LyricIssue unattached_tracks_issue() {
    return {"lyrics.unattached_tracks",
            "Detected multiple lyric tracks but could not confidently attach any secondary track "
            "to the display main track.",
            "warning"};
}

void LyricDocumentMetadata::write_json(JsonWriter& w) const {
    w.begin_object().field("totalLines", total_lines).key("sourceFormats").begin_array();
    for (auto f : source_formats) w.value(json_name(f));
    w.end_array().end_object();
}

void LyricDocument::write_json(JsonWriter& w) const {
    w.begin_object()
        .field("metadata", metadata)
        .field("tracks", tracks)
        .field("issues", issues)
        .field("confidence", confidence);
    optional_field(w, "displayTrackId", display_track_id);
    w.end_object();
}

void SemanticLyricLine::write_json(JsonWriter& w) const {
    w.begin_object().field("startMs", start_ms).field("endMs", end_ms).field("mainText", main_text);
    optional_field(w, "mainWords", main_words);
    optional_field(w, "translationText", translation_text);
    optional_field(w, "romanText", roman_text);
    optional_field(w, "romanWords", roman_words);
    optional_field(w, "secondaryTexts", secondary_texts);
    w.field("confidence", json_name(confidence)).end_object();
}

void DisplayLyricWord::write_json(JsonWriter& w) const {
    w.begin_object().field("text", text).field("start", start).field("end", end);
    optional_field(w, "romaji", romaji);
    w.end_object();
}

void DisplayLyricLine::write_json(JsonWriter& w) const {
    w.begin_object()
        .field("time", time)
        .field("endTime", end_time)
        .field("text", text)
        .field("translation", translation)
        .field("romaji", romaji);
    optional_field(w, "words", words);
    optional_field(w, "secondary", secondary);
    w.end_object();
}

void LyricsPayload::write_json(JsonWriter& w) const {
    w.begin_object().field("rawLyrics", raw_lyrics);
    optional_field(w, "document", document);
    w.field("semanticLines", semantic_lines).key("displayLines").begin_array();
    for (const auto& s : semantic_lines) {
        if (w.failed()) break;
        w.value(to_display_line(s));
    }
    w.end_array().end_object();
}

}  // namespace tavro::lyrics
