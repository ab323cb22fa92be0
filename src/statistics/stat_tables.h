#pragma once
// Every statement that writes the statistics aggregates, and the readers that turn them back
// into records. No statement opens a transaction: each runs in the caller's. Failures throw the
// database error (sql::SqliteError) or, for a sum beyond the 64-bit range, a CommandError.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "statistics/stat_records.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

inline constexpr std::int64_t kRecentPlaysKept = 300;
inline constexpr const char* kBackfillMarkKey = "aggregates_backfilled";

// played_at|title|artist|duration, from normalised words; the album takes no part.
std::string recent_dedupe_key(const PortableRecentPlay& play);

// The writers, each statement prepared on first use and kept for the writer's life, so that a
// replay of many listens prepares each one once.
class StatTableWriter {
  public:
    explicit StatTableWriter(sql::Connection& conn) : conn_(conn) {}

    // Counters add; the first time keeps the earlier text and the last time the later one,
    // a NULL on one side giving the other side's value.
    void upsert_global_stats(const PortableGlobalStats& g);
    // Keyed by the strict key: the identity columns take the new values, counters add,
    // times as for the totals.
    void upsert_song_stats(const SongIdentity& id, const PortableSongStats& s);
    // The day's totals: counts add, the unique counts keep the larger value (imports).
    void upsert_daily_stats(const PortableDailyStats& d);
    // One live listen of the day: one play, its time, and 1 for a song or an artist that is new
    // for the day.
    void add_listen_to_daily_stats(const std::string& date, std::int64_t listened_ms, bool new_song,
                                   bool new_artist);
    void upsert_hourly_stats(const PortableHourlyStats& h);
    // Ignored when its dedupe key is present; then the table is trimmed to its newest rows.
    // True when a row was added.
    bool insert_recent_play(const PortableRecentPlay& play);
    void mark_aggregates_backfilled();

    // INSERT OR IGNORE of the day's song key and artist key; true when the row is new.
    bool add_daily_unique_song(const std::string& date, const std::string& song_key);
    bool add_daily_unique_artist(const std::string& date, const std::string& artist_key);

  private:
    sql::Statement& statement(std::optional<sql::Statement>& slot, const char* text);

    sql::Connection& conn_;
    std::optional<sql::Statement> global_, song_, daily_, daily_listen_, hourly_, recent_,
        recent_trim_, mark_, unique_song_, unique_artist_;
};

// Empties the seven aggregate tables (not play_history, the mark or the import log).
void reset_statistics_aggregates(sql::Connection& conn);

// Zero counters and no times without a row; a value of another kind fails the whole read.
PortableGlobalStats read_global_stats(sql::Connection& conn);
// Most played first; unreadable rows are left out.
std::vector<PortableSongStatsEntry> read_song_stats(sql::Connection& conn);
// Always hours 0 to 23, in order.
std::array<PortableHourlyStats, 24> read_hourly_stats(sql::Connection& conn);
// At most the newest 300.
std::vector<PortableRecentPlay> read_recent_plays(sql::Connection& conn);
// Strict reads for values that a whole operation depends on: another storage class (or text
// that is not UTF-8) throws CommandError naming the column.
std::int64_t read_integer_column(const sql::Statement& st, int col, const char* name);
std::string read_text_column(const sql::Statement& st, int col, const char* name);
std::optional<std::string> read_text_or_null_column(const sql::Statement& st, int col,
                                                    const char* name);

// A row of "SELECT date, play_count, play_time_ms, unique_songs, unique_artists"; none drops it.
std::optional<PortableDailyStats> map_daily_stats_row(const sql::Statement& row);

}  // namespace tavro
