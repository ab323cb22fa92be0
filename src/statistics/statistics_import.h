#pragma once
// Bringing a portable statistics file into the aggregates: the preview of what it holds, and
// the import that merges it in or puts it in place of what was there.
#include <cstdint>
#include <string>

#include "base/json_writer.h"
#include "host/command_records.h"
#include "statistics/statistics_file.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

inline constexpr std::string_view kDuplicateImportText = "该统计备份似乎已经导入过";

struct StatisticsImportPreview {
    std::int64_t version = 0;
    std::string exported_at;
    std::string app_version;
    std::string export_id;
    std::uint64_t song_stats_count = 0;
    std::uint64_t daily_stats_count = 0;
    std::uint64_t recent_plays_count = 0;
    std::uint64_t matched_song_count = 0;
    std::uint64_t unmatched_song_count = 0;
    bool duplicate_import_detected = false;

    void write_json(JsonWriter& w) const {
        w.begin_object()
            .field("version", version)
            .field("exportedAt", exported_at)
            .field("appVersion", app_version)
            .field("exportId", export_id)
            .field("songStatsCount", song_stats_count)
            .field("dailyStatsCount", daily_stats_count)
            .field("recentPlaysCount", recent_plays_count)
            .field("matchedSongCount", matched_song_count)
            .field("unmatchedSongCount", unmatched_song_count)
            .field("duplicateImportDetected", duplicate_import_detected)
            .end_object();
    }
};

struct StatisticsImportResult {
    StatisticsImportMode mode = StatisticsImportMode::Merge;
    std::uint64_t matched_song_count = 0;
    std::uint64_t unmatched_song_count = 0;
    std::uint64_t merged_song_count = 0;
    std::uint64_t imported_recent_plays_count = 0;
    bool duplicate_import_skipped = false;

    void write_json(JsonWriter& w) const {
        w.begin_object()
            .field("mode", to_string(mode))
            .field("matchedSongCount", matched_song_count)
            .field("unmatchedSongCount", unmatched_song_count)
            .field("mergedSongCount", merged_song_count)
            .field("importedRecentPlaysCount", imported_recent_plays_count)
            .field("duplicateImportSkipped", duplicate_import_skipped)
            .end_object();
    }
};

// What the file holds, how many of its songs the library has, and whether it was imported
// before. Writes nothing but the one-time rebuild of the aggregates.
StatisticsImportPreview preview_statistics_import(sql::Connection& conn,
                                                  const PortableStatisticsExport& file);

// One transaction: in the overwrite mode the aggregates and the import log are emptied first;
// then the file's figures are added, each song under the library song it matches (else under
// its own identity), and its export id is logged. Refused with kDuplicateImportText when the id
// is logged already, unless continue_duplicate is set. Any failure takes it all back.
StatisticsImportResult import_statistics_file(sql::Connection& conn,
                                              const PortableStatisticsExport& file,
                                              StatisticsImportMode mode, bool continue_duplicate);

}  // namespace tavro
