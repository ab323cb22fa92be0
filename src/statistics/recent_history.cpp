#include "statistics/recent_history.h"

#include <algorithm>
#include <unordered_set>

namespace tavro {

// Each song's newest row is the first of its rows met when the rows are walked newest first,
// so the walk stops as soon as it holds enough songs instead of grouping the whole history.
std::vector<RecentHistoryEntry> get_recent_history(sql::Connection& conn,
                                                   std::optional<std::uint64_t> limit) {
    const auto n = std::clamp<std::uint64_t>(limit.value_or(kRecentHistoryDefaultLimit), 1,
                                             kRecentHistoryMaxLimit);
    // One read transaction for the walk and its many song lookups.
    sql::Transaction read(conn);
    std::vector<RecentHistoryEntry> out;
    {
        auto rows = conn.prepare(
            "SELECT song_id, played_at FROM play_history WHERE event = 'recent' AND song_id IS NOT "
            "NULL ORDER BY played_at DESC");
        auto song = conn.prepare("SELECT path FROM songs WHERE id = ?1");
        std::unordered_set<std::int64_t> seen;
        while (out.size() < n && rows.next_row()) {
            if (rows.type(0) != sql::ColumnType::Integer) continue;
            if (!seen.insert(rows.int64(0)).second) continue;
            song.reset();
            song.bind(1, rows.int64(0));
            try {
                // No row: the song has left the library, and none of its rows is listed.
                if (!song.step()) continue;
                auto path = song.read_text_required(0);
                auto seconds = rows.read_int(1);
                std::int64_t ms = 0;
                if (!seconds || __builtin_mul_overflow(*seconds, std::int64_t{1000}, &ms)) continue;
                out.push_back({std::move(path), ms});
            } catch (const sql::RowError&) {
            }
        }
    }
    read.commit();
    return out;
}

}  // namespace tavro
