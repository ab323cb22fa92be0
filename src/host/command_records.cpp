/*
 * Turns JSON arguments into the typed records that commands take, and two enumerations back into
 * their wire names. A record decoder makes a record with default values, lists its JSON keys with
 * the members they fill, and hands both the JSON and the list to decode_record before it returns
 * the record. TimeRange is read by hand because its name arrives inside an object or an array.
 */
#include "host/command_records.h"

#include <fmt/format.h>

namespace tavro {

// The enumerator's value is the index into names, so both must keep the same order: Merge is 1 and
// gives "merge". A value outside the enumeration would read past the array.
std::string_view to_string(StatisticsImportMode m) {
    return EnumNames<StatisticsImportMode>::names[static_cast<size_t>(m)];
}

std::string_view to_string(LyricsStorageSource s) {
    return EnumNames<LyricsStorageSource>::names[static_cast<size_t>(s)];
}

TimeRange Decoder<TimeRange>::decode(const Json& v) {
    // A name's position is the enumerator's value: "Days30" is found at index 2 and cast to
    // TimeRange::Days30. The order must follow the enumeration, and names match exactly, case
    // included.
    static constexpr std::array<std::string_view, 4> names = {"All", "Days7", "Days30", "ThisYear"};
    auto variant = [&](const Json& tag) -> TimeRange {
        if (!tag.is_string()) throw_invalid_type(tag, "a string");
        const auto& name = tag.get_ref<const std::string&>();
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) return static_cast<TimeRange>(i);
        }
        throw DecodeError(fmt::format(
            "unknown variant `{}`, expected one of `All`, `Days7`, `Days30`, `ThisYear`", name));
    };
    if (v.is_object()) {
        const Json* tag = nullptr;
        // Walks the whole object instead of looking the key up, so that a second `type` is refused
        // rather than one of them being picked. Other keys are passed over.
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (it.key() != "type") continue;
            if (tag) throw DecodeError("duplicate field `type`");
            tag = &it.value();
        }
        if (!tag) throw DecodeError("missing field `type`");
        return variant(*tag);
    }
    if (v.is_array()) {
        // The array form reads element 0 and ignores the rest, so ["Days7"] gives Days7. The check
        // comes first because v[0] needs an element.
        if (v.empty()) throw DecodeError("invalid length 0, expected tuple variant TimeRange");
        return variant(v[0]);
    }
    throw_invalid_type(v, "internally tagged enum TimeRange");
}

RecordPlayPayload Decoder<RecordPlayPayload>::decode(const Json& v) {
    RecordPlayPayload r;
    RecordField fields[] = {
        required_field("songPath", r.song_path),
        required_field("listenedMs", r.listened_ms),
        required_field("durationMs", r.duration_ms),
        required_field("title", r.title),
        required_field("artist", r.artist),
        required_field("album", r.album),
        optional_field("trackNumber", r.track_number),
    };
    decode_record(v, "RecordPlayPayload", fields);
    return r;
}

RecentHistoryImportEntry Decoder<RecentHistoryImportEntry>::decode(const Json& v) {
    RecentHistoryImportEntry r;
    RecordField fields[] = {required_field("songPath", r.song_path),
                            required_field("playedAt", r.played_at)};
    decode_record(v, "RecentHistoryImportEntry", fields);
    return r;
}

PlaylistImportItem Decoder<PlaylistImportItem>::decode(const Json& v) {
    PlaylistImportItem r;
    RecordField fields[] = {required_field("id", r.id), required_field("name", r.name),
                            required_field("songPaths", r.song_paths)};
    decode_record(v, "PlaylistImportItem", fields);
    return r;
}

namespace {

// The statistics file's path reaches the file system: a NUL in it is refused.
RecordField file_path_field(std::string& target) {
    // The lambda holds a reference to target, so the field must be used while the record it fills
    // is still alive.
    return {"filePath", false, [&target](const Json& v) { target = decode_path(v); }};
}

}  // namespace

StatisticsExportOptions Decoder<StatisticsExportOptions>::decode(const Json& v) {
    StatisticsExportOptions r;
    RecordField fields[] = {file_path_field(r.file_path),
                            required_field("includeRecentPlays", r.include_recent_plays)};
    decode_record(v, "StatisticsExportOptions", fields);
    return r;
}

StatisticsImportOptions Decoder<StatisticsImportOptions>::decode(const Json& v) {
    StatisticsImportOptions r;
    RecordField fields[] = {file_path_field(r.file_path), required_field("mode", r.mode),
                            required_field("continueDuplicateImport", r.continue_duplicate_import)};
    decode_record(v, "StatisticsImportOptions", fields);
    return r;
}

StatisticsImportPreviewOptions Decoder<StatisticsImportPreviewOptions>::decode(const Json& v) {
    StatisticsImportPreviewOptions r;
    RecordField fields[] = {file_path_field(r.file_path)};
    decode_record(v, "StatisticsImportPreviewOptions", fields);
    return r;
}

RenameConfig Decoder<RenameConfig>::decode(const Json& v) {
    RenameConfig r;
    // These keys are in snake_case, unlike the camelCase keys of the records above. The key
    // `template` fills template_text because the bare word is a C++ keyword.
    RecordField fields[] = {required_field("mode", r.mode),
                            required_field("template", r.template_text),
                            required_field("remove_track_prefix", r.remove_track_prefix),
                            required_field("remove_source_prefix", r.remove_source_prefix)};
    decode_record(v, "RenameConfig", fields);
    return r;
}

RenameOperation Decoder<RenameOperation>::decode(const Json& v) {
    RenameOperation r;
    RecordField fields[] = {required_field("original_path", r.original_path),
                            required_field("new_name", r.new_name)};
    decode_record(v, "RenameOperation", fields);
    return r;
}

}  // namespace tavro
