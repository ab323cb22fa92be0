#pragma once
// Folding listens into the aggregate tables, and the one-time rebuild of the aggregates from
// the play history. Nothing here opens a transaction except the rebuild.
#include <cstdint>

#include "statistics/local_time.h"
#include "statistics/song_identity.h"
#include "statistics/stat_tables.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

struct ListenClass {
    bool is_full_play = false;
    bool is_skip = false;

    bool operator==(const ListenClass&) const = default;
};

// A full play from max(round(0.9 d), d - 5000); a skip below min(round(0.5 d), 30000);
// neither when either value is below 1.
ListenClass classify_listen(std::int64_t duration_ms, std::int64_t listened_ms);

// Applies listens through one set of prepared statements.
class PlayAggregator {
  public:
    explicit PlayAggregator(sql::Connection& conn) : writer_(conn), local_(conn) {}

    // All seven tables, in their fixed order; the first failure throws and ends it. A
    // negative listened time counts as 0. The caller's transaction keeps a listen whole.
    void apply(const SongIdentity& identity, std::int64_t played_at, std::int64_t listened_ms,
               ListenClass kind);

  private:
    StatTableWriter writer_;
    LocalTimeCache local_;
};

void apply_play_to_aggregates(sql::Connection& conn, const SongIdentity& identity,
                              std::int64_t played_at, std::int64_t listened_ms, ListenClass kind);

// Rebuilds the aggregates from the 'play' rows once per database, guarded by the mark
// "aggregates_backfilled" = "1". The rebuild is one transaction and sets the mark only when
// every row was replayed; any failure (a stepping error included) leaves the tables as they
// were and throws.
void ensure_aggregates_backfilled(sql::Connection& conn);

}  // namespace tavro
