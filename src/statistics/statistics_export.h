#pragma once
// Writing the statistics aggregates to a portable statistics file.
#include <chrono>
#include <string>
#include <string_view>

#include "base/json_writer.h"
#include "database/database.h"
#include "host/command_records.h"
#include "statistics/statistics_file.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

struct StatisticsExportResult {
    std::string file_path;
    std::string export_id;
    std::string exported_at;

    void write_json(JsonWriter& w) const {
        w.begin_object()
            .field("filePath", file_path)
            .field("exportId", export_id)
            .field("exportedAt", exported_at)
            .end_object();
    }
};

// "stats-" with the Unix time in whole seconds, "-" and in whole milliseconds (0 before the
// epoch).
std::string statistics_export_id(std::chrono::system_clock::time_point now);

// The file's contents as the aggregates stand (rebuilt once from the history first): every
// song, every day from the oldest, the 24 hours, and the newest recent plays when asked for.
PortableStatisticsExport build_statistics_export(sql::Connection& conn, bool include_recent_plays,
                                                 std::string_view app_version,
                                                 std::chrono::system_clock::time_point now);

// Builds the file under the database lock, lets the lock go, and writes it over
// `options.file_path` through a temporary sibling, so that a failed write leaves an existing file
// whole. The path is used as given.
StatisticsExportResult export_statistics_file(DbState& db, const StatisticsExportOptions& options,
                                              std::string_view app_version);

}  // namespace tavro
