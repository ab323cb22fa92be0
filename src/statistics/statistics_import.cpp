/*
 * Turns a parsed export into either a set of preview counts or rows merged into the aggregates.
 * Both paths bring the aggregates up to date, look the export id up in the import log and match
 * the file's songs through an index of the library. The import does its own writes between the
 * opening of one transaction and its commit.
 */
#include "statistics/statistics_import.h"

#include "base/errors.h"
#include "statistics/library_identity_index.h"
#include "statistics/play_aggregation.h"
#include "statistics/stat_tables.h"
#include "statistics/stat_time.h"

namespace tavro {

namespace {

bool export_already_imported(sql::Connection& conn, const std::string& export_id) {
    auto st = conn.prepare("SELECT 1 FROM imported_exports_log WHERE export_id = ?1");
    st.bind(1, export_id);
    if (!st.step()) return false;
    read_integer_column(st, 0, "1");
    return true;
}

}  // namespace

StatisticsImportPreview preview_statistics_import(sql::Connection& conn,
                                                  const PortableStatisticsExport& file) {
    ensure_aggregates_backfilled(conn);
    StatisticsImportPreview p;
    p.version = file.version;
    p.exported_at = file.exported_at;
    p.app_version = file.app_version;
    p.export_id = file.export_id;
    p.song_stats_count = file.stats.songs.size();
    p.daily_stats_count = file.stats.daily.size();
    p.recent_plays_count = file.stats.recent_plays.size();
    const auto index = load_library_identity_index(conn);
    for (const auto& entry : file.stats.songs) {
        if (match_library_song(index, entry.song_identity)) ++p.matched_song_count;
    }
    // Each entry raises the matched count at most once, so this unsigned difference cannot wrap
    // below zero.
    p.unmatched_song_count = p.song_stats_count - p.matched_song_count;
    p.duplicate_import_detected = export_already_imported(conn, file.export_id);
    return p;
}

StatisticsImportResult import_statistics_file(sql::Connection& conn,
                                              const PortableStatisticsExport& file,
                                              StatisticsImportMode mode, bool continue_duplicate) {
    // The rebuild runs its own transaction, so it comes before ours.
    ensure_aggregates_backfilled(conn);
    StatisticsImportResult result;
    result.mode = mode;
    // Read before the overwrite mode empties the log. It stays true in the result when
    // continue_duplicate lets the import go on.
    result.duplicate_import_skipped = export_already_imported(conn, file.export_id);
    if (result.duplicate_import_skipped && !continue_duplicate) {
        throw CommandError(std::string(kDuplicateImportText));
    }
    const auto index = load_library_identity_index(conn);

    sql::Transaction tx(conn);
    if (mode == StatisticsImportMode::Overwrite) {
        // Done inside the transaction, so a failure further down brings the old figures back. The
        // log goes with them, as the figures it vouches for are gone.
        reset_statistics_aggregates(conn);
        conn.exec("DELETE FROM imported_exports_log");
    }
    StatTableWriter writer(conn);
    writer.mark_aggregates_backfilled();
    const auto& stats = file.stats;
    writer.upsert_global_stats(stats.global);
    for (const auto& entry : stats.songs) {
        // A song of the library takes the library's current tags.
        const auto match = match_library_song(index, entry.song_identity);
        writer.upsert_song_stats(match ? match->identity : entry.song_identity, entry.song_stats);
        // The conditional picks the counter itself, not a copy. With 10 entries of which 7 match,
        // the result holds 7 matched, 3 unmatched and 10 merged.
        ++(match ? result.matched_song_count : result.unmatched_song_count);
        ++result.merged_song_count;
    }
    for (const auto& day : stats.daily) writer.upsert_daily_stats(day);
    for (const auto& hour : stats.hourly) writer.upsert_hourly_stats(hour);
    for (const auto& play : stats.recent_plays) {
        if (writer.insert_recent_play(play)) ++result.imported_recent_plays_count;
    }
    // A continued duplicate has its id in the log already; OR REPLACE lets the new time take the
    // old row's place.
    auto log = conn.prepare(
        "INSERT OR REPLACE INTO imported_exports_log (export_id, imported_at) VALUES (?1, ?2)");
    log.bind(1, file.export_id).bind(2, now_rfc3339_utc());
    log.run();
    tx.commit();
    return result;
}

}  // namespace tavro
