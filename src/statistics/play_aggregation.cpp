/*
 * Folds listens into the statistics tables, either one at a time or by replaying the play history.
 * Both routes end in PlayAggregator::apply, so rebuilt and live figures follow the same rules. The
 * replay runs when the mark in statistics_meta is not set; it clears the aggregates, applies the
 * readable listens oldest first and sets the mark, all in one transaction.
 */
#include "statistics/play_aggregation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "statistics/stat_time.h"

namespace tavro {

namespace {

// The inner join leaves out plays whose song is gone from the library. The id settles the order of
// plays in the same second.
constexpr const char* kReplayedListens =
    "SELECT s.path, s.title, s.artist, s.album, s.duration, s.track_number, ph.played_at, "
    "ph.played_seconds FROM play_history ph INNER JOIN songs s ON ph.song_id = s.id WHERE "
    "ph.event = 'play' AND ph.song_id IS NOT NULL ORDER BY ph.played_at ASC, ph.id ASC";

// Rounds half away from zero and saturates at the 64-bit bounds.
std::int64_t round_saturating(double v) {
    v = std::round(v);
    // As a double this bound is 2^63, the first value that no longer fits. Casting it to a 64-bit
    // integer would be undefined, hence >= and not >.
    if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

std::int64_t seconds_to_ms(std::int64_t seconds) {
    seconds = std::max<std::int64_t>(seconds, 0);
    return std::min<std::int64_t>(seconds, std::numeric_limits<std::int64_t>::max() / 1000) * 1000;
}

bool backfill_marked(sql::Connection& conn) {
    auto st = conn.prepare("SELECT value FROM statistics_meta WHERE key = ?1");
    st.bind(1, kBackfillMarkKey);
    if (!st.step()) return false;
    // Only the text "1" counts as done; a missing row or a value of another type leads to a
    // rebuild.
    return st.type(0) == sql::ColumnType::Text && st.text(0) == "1";
}

struct ReplayedListen {
    SongIdentity identity;
    std::int64_t played_at = 0;
    std::int64_t listened_ms = 0;
};

ReplayedListen read_replayed_listen(const sql::Statement& st) {
    auto path = st.read_text_required(0);
    auto title = st.read_text(1).value_or("");
    auto artist = st.read_text(2).value_or("");
    auto album = st.read_text(3).value_or("");
    auto duration_ms = seconds_to_ms(st.read_int(4).value_or(0));
    auto track = parse_track_number(st.read_text(5));
    auto played_at = st.read_int(6);
    // A listen without a time belongs to no day or hour, so the row is reported as unreadable and
    // the replay passes over it.
    if (!played_at) throw sql::RowError();
    // A length that is not an integer counts as 0: the play is still counted, but as neither full
    // nor skipped.
    std::int64_t played_seconds =
        st.type(7) == sql::ColumnType::Integer ? st.int64(7) : std::int64_t{0};
    return {build_song_identity(title, artist, album, duration_ms, track, path), *played_at,
            seconds_to_ms(played_seconds)};
}

}  // namespace

ListenClass classify_listen(std::int64_t duration_ms, std::int64_t listened_ms) {
    if (duration_ms < 1 || listened_ms < 1) return {};
    const double d = static_cast<double>(duration_ms);
    // The stricter of two limits: 90 percent, or all but the last 5 seconds. At 200000 ms these
    // are 180000 and 195000, so 195000 applies; at 30000 ms they are 27000 and 25000, so 27000
    // applies.
    const std::int64_t full_from = std::max(round_saturating(d * 0.9), duration_ms - 5000);
    if (listened_ms >= full_from) return {true, false};
    // Half the song, but at most 30 seconds: a 40000 ms song is skipped below 20000, a 200000 ms
    // song below 30000.
    const std::int64_t skip_below = std::min<std::int64_t>(round_saturating(d * 0.5), 30000);
    return {false, listened_ms < skip_below};
}

void PlayAggregator::apply(const SongIdentity& identity, std::int64_t played_at,
                           std::int64_t listened_ms, ListenClass kind) {
    const std::int64_t listened = std::max<std::int64_t>(listened_ms, 0);
    const std::string when = format_rfc3339_utc(played_at);
    writer_.upsert_global_stats({1, listened, when, when});
    writer_.upsert_song_stats(
        identity, {1, listened, kind.is_full_play ? 1 : 0, kind.is_skip ? 1 : 0, when, when});

    // Days and hours are grouped by local time, while the stored timestamps are UTC.
    const std::string day = local_.local_date(played_at);
    const bool new_song = writer_.add_daily_unique_song(day, make_song_identity_key(identity));
    const std::string artist_key = normalize_stat_key(identity.artist);
    // The unique-song and unique-artist inserts report whether the entry is new for that day, and
    // the daily row needs both answers, so they run first. An empty artist key is never inserted.
    const bool new_artist = !artist_key.empty() && writer_.add_daily_unique_artist(day, artist_key);
    writer_.add_listen_to_daily_stats(day, listened, new_song, new_artist);
    writer_.upsert_hourly_stats({local_.local_hour(played_at), 1, listened});
    writer_.insert_recent_play({when, identity.title, identity.artist, identity.album,
                                identity.duration_ms, listened, kind.is_full_play, kind.is_skip});
}

void apply_play_to_aggregates(sql::Connection& conn, const SongIdentity& identity,
                              std::int64_t played_at, std::int64_t listened_ms, ListenClass kind) {
    PlayAggregator(conn).apply(identity, played_at, listened_ms, kind);
}

// A larger page cache while the rebuild runs: it rewrites every aggregate table many times
// over, and the connection's usual 2 MiB would send most of those pages to and from the disk.
class PageCacheForRebuild {
  public:
    explicit PageCacheForRebuild(sql::Connection& conn) : conn_(conn) {
        auto st = conn_.prepare("PRAGMA cache_size");
        // The current size is read before it is changed so that the destructor can put it back.
        if (st.step()) saved_ = st.int64(0);
        conn_.exec("PRAGMA cache_size = -65536");  // KiB: 64 MiB
    }
    ~PageCacheForRebuild() {
        // An exception leaving a destructor would end the program, so a failed restore is ignored.
        try {
            conn_.exec(fmt::format("PRAGMA cache_size = {}", saved_));
        } catch (const CommandError&) {
        }
    }

  private:
    sql::Connection& conn_;
    std::int64_t saved_ = -2000;
};

void ensure_aggregates_backfilled(sql::Connection& conn) {
    if (backfill_marked(conn)) return;
    // Declared before the transaction and so destroyed after it: the old cache size returns only
    // once the transaction is over.
    PageCacheForRebuild cache(conn);
    sql::Transaction tx(conn);
    // The replay adds to whatever the tables hold, so they must be emptied first or earlier
    // listens would count twice.
    reset_statistics_aggregates(conn);
    {
        // The inner scope finishes the history query before the commit.
        PlayAggregator aggregator(conn);
        auto rows = conn.prepare(kReplayedListens);
        while (rows.step()) {
            ReplayedListen listen;
            try {
                listen = read_replayed_listen(rows);
            } catch (const sql::RowError&) {
                continue;
            }
            aggregator.apply(listen.identity, listen.played_at, listen.listened_ms,
                             classify_listen(listen.identity.duration_ms, listen.listened_ms));
        }
        // Written in the same transaction as the figures, so the mark is never committed without
        // them.
        StatTableWriter(conn).mark_aggregates_backfilled();
    }
    tx.commit();
}

}  // namespace tavro
