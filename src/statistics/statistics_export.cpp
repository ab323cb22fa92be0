/*
 * Gathers the statistics tables into one record and writes it out as a file. The record is built
 * on the locked connection, while encoding and writing happen after the lock is released, so slow
 * storage does not hold up the database. A failure at any step leaves as an exception, and the id
 * and time given back to the caller are the ones stored in the file.
 */
#include "statistics/statistics_export.h"

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/errors.h"
#include "base/os_error.h"
#include "statistics/play_aggregation.h"
#include "statistics/stat_tables.h"
#include "statistics/stat_time.h"

namespace tavro {

namespace {

std::vector<PortableDailyStats> read_daily_stats_by_date(sql::Connection& conn) {
    auto st = conn.prepare(
        "SELECT date, play_count, play_time_ms, unique_songs, unique_artists FROM daily_stats "
        "ORDER BY date ASC");
    std::vector<PortableDailyStats> days;
    // A stepping failure fails the export: a file that silently lacks days would pass for whole.
    while (st.step()) {
        // A row that cannot be mapped costs only its own day, whereas a failing step ends the
        // export.
        if (auto d = map_daily_stats_row(st)) days.push_back(std::move(*d));
    }
    return days;
}

}  // namespace

std::string statistics_export_id(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const auto since = now.time_since_epoch();
    // 1.5 seconds after the epoch gives stats-1-1500. An earlier time gives stats-0-0, so no minus
    // sign enters the id.
    const auto seconds = since.count() < 0 ? 0 : floor<std::chrono::seconds>(since).count();
    const auto millis = since.count() < 0 ? 0 : floor<milliseconds>(since).count();
    return fmt::format("stats-{}-{}", seconds, millis);
}

PortableStatisticsExport build_statistics_export(sql::Connection& conn, bool include_recent_plays,
                                                 std::string_view app_version,
                                                 std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    // Has to come before the reads below, which take the aggregates as they find them.
    ensure_aggregates_backfilled(conn);
    PortableStatisticsExport file;
    const auto since = now.time_since_epoch();
    // Rounded down, so the nanoseconds left over are never negative and fit the unsigned cast.
    const auto whole = floor<seconds>(since);
    file.exported_at = format_rfc3339_utc(
        whole.count(),
        static_cast<std::uint32_t>(duration_cast<nanoseconds>(since - whole).count()));
    // Made from the same now as exported_at, so both name one instant.
    file.export_id = statistics_export_id(now);
    file.format = kStatisticsFileFormat;
    file.version = kStatisticsFileVersion;
    file.app_version = app_version;
    auto& stats = file.stats;
    stats.global = read_global_stats(conn);
    stats.songs = read_song_stats(conn);
    stats.daily = read_daily_stats_by_date(conn);
    const auto hours = read_hourly_stats(conn);
    stats.hourly.assign(hours.begin(), hours.end());
    // Without the option the list stays empty, and the record is otherwise the same.
    if (include_recent_plays) stats.recent_plays = read_recent_plays(conn);
    return file;
}

StatisticsExportResult export_statistics_file(DbState& db, const StatisticsExportOptions& options,
                                              std::string_view app_version) {
    auto file = db.with([&](sql::Connection& c) {
        return build_statistics_export(c, options.include_recent_plays, app_version,
                                       std::chrono::system_clock::now());
    });
    // Encoding must precede the return, which moves texts out of the record.
    const std::string text = encode_statistics_export(file);
    if (auto ec = write_file_atomically(text, options.file_path)) {
        throw CommandError(os_error_text(ec));
    }
    return {options.file_path, std::move(file.export_id), std::move(file.exported_at)};
}

}  // namespace tavro
