/*
 * Holds the plain data that commands receive once their JSON arguments are decoded, and the tables
 * that tie enumerators to their wire names. A names table is indexed by the enumerator's value, so
 * an enumeration and its table must change together. The numbers and flags in the records have
 * defaults, so a record made before its fields are filled holds no indeterminate values.
 */
#pragma once
// The argument records and enumerations that commands decode.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/json_decode.h"

namespace tavro {

struct RecordPlayPayload {
    std::string song_path;
    std::int64_t listened_ms = 0;
    std::int64_t duration_ms = 0;
    std::string title;
    std::string artist;
    std::string album;
    // The one field here that its decoder lists as optional; the empty state keeps an absent
    // number apart from an empty string.
    std::optional<std::string> track_number;
};

struct RecentHistoryImportEntry {
    std::string song_path;
    std::int64_t played_at = 0;
};

struct PlaylistImportItem {
    std::string id;
    std::string name;
    std::vector<std::string> song_paths;
};

struct StatisticsExportOptions {
    std::string file_path;
    bool include_recent_plays = false;
};

enum class StatisticsImportMode { Overwrite, Merge };

struct StatisticsImportOptions {
    std::string file_path;
    StatisticsImportMode mode = StatisticsImportMode::Overwrite;
    bool continue_duplicate_import = false;
};

struct StatisticsImportPreviewOptions {
    std::string file_path;
};

struct RenameConfig {
    std::string mode;
    std::string template_text;
    bool remove_track_prefix = false;
    bool remove_source_prefix = false;
};

struct RenameOperation {
    std::string original_path;
    std::string new_name;
};

// Values count from 0 in this order and index the names table. AddedAt is 3 here but 2 in
// LibrarySongSortMode, so a value must not be cast from one enumeration to the other.
enum class FolderSongSortMode { Title, Name, Artist, AddedAt, AddedAtAsc };
enum class LibrarySongSortMode {
    Title,
    Artist,
    AddedAt,
    AddedAtAsc,
    FileModifiedAt,
    FileModifiedAtAsc
};
using SongPathSortMode = LibrarySongSortMode;
enum class LyricsStorageSource { Embedded, Sidecar, Empty };
// Its names stand in its decoder, in the same order as these values, and not in an EnumNames table
// here.
enum class TimeRange { All, Days7, Days30, ThisYear };

std::string_view to_string(StatisticsImportMode m);
std::string_view to_string(LyricsStorageSource s);

template <>
struct EnumNames<FolderSongSortMode> {
    static constexpr std::array<std::string_view, 5> names = {"title", "name", "artist", "added_at",
                                                              "added_at_asc"};
};
template <>
struct EnumNames<LibrarySongSortMode> {
    // The size is written out: a seventh name would not compile, but a missing one would leave an
    // empty name at the end.
    static constexpr std::array<std::string_view, 6> names = {
        "title", "artist", "added_at", "added_at_asc", "file_modified_at", "file_modified_at_asc"};
};
template <>
struct EnumNames<StatisticsImportMode> {
    static constexpr std::array<std::string_view, 2> names = {"overwrite", "merge"};
};
template <>
struct EnumNames<LyricsStorageSource> {
    static constexpr std::array<std::string_view, 3> names = {"embedded", "sidecar", "empty"};
};

// Needs its own decoder because the name comes wrapped in an object or an array; a bare string is
// refused.
template <>
struct Decoder<TimeRange> {
    static TimeRange decode(const Json& v);
};
template <>
struct Decoder<RecordPlayPayload> {
    static RecordPlayPayload decode(const Json& v);
};
template <>
struct Decoder<RecentHistoryImportEntry> {
    static RecentHistoryImportEntry decode(const Json& v);
};
template <>
struct Decoder<PlaylistImportItem> {
    static PlaylistImportItem decode(const Json& v);
};
template <>
struct Decoder<StatisticsExportOptions> {
    static StatisticsExportOptions decode(const Json& v);
};
template <>
struct Decoder<StatisticsImportOptions> {
    static StatisticsImportOptions decode(const Json& v);
};
template <>
struct Decoder<StatisticsImportPreviewOptions> {
    static StatisticsImportPreviewOptions decode(const Json& v);
};
template <>
struct Decoder<RenameConfig> {
    static RenameConfig decode(const Json& v);
};
template <>
struct Decoder<RenameOperation> {
    static RenameOperation decode(const Json& v);
};

}  // namespace tavro
