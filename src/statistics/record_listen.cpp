/*
 * Stores finished listens and recent-list entries as play_history rows, and feeds the finished
 * ones into the aggregate tables. Both kinds first look up the song id by normal path and write
 * nothing without one. record_play opens its own transaction, while insert_history_event opens
 * none, so a caller can group many inserts in one.
 */
#include "statistics/record_listen.h"

#include <algorithm>

#include "base/paths.h"
#include "statistics/play_aggregation.h"
#include "statistics/song_identity.h"

namespace tavro {

namespace {

// Turns a CommandError into no id, so that callers need a single test for an absent song and a
// failed lookup.
std::optional<std::int64_t> find_song_id(sql::Connection& conn, const std::string& path) {
    try {
        return read_song_id_by_path(conn, path);
    } catch (const CommandError&) {
        return std::nullopt;
    }
}

void insert_history_row(sql::Connection& conn, const std::string& path, std::int64_t song_id,
                        std::int64_t played_at, std::int64_t played_seconds, const char* event) {
    auto st = conn.prepare(
        "INSERT INTO play_history (song_path, song_id, played_at, played_seconds, event) VALUES "
        "(?1, ?2, ?3, ?4, ?5)");
    st.bind(1, path).bind(2, song_id).bind(3, played_at).bind(4, played_seconds).bind(5, event);
    st.run();
}

}  // namespace

std::int64_t read_song_id_by_path(sql::Connection& conn, const std::string& normalized_path) {
    auto st = conn.prepare("SELECT id FROM songs WHERE path = ?1");
    st.bind(1, normalized_path);
    if (!st.step()) throw sql::SqliteError(SQLITE_DONE, "Query returned no rows");
    return read_integer_column(st, 0, "id");
}

void record_play(sql::Connection& conn, const RecordPlayPayload& payload, std::int64_t now) {
    const std::string path = normalize_path(payload.song_path);
    auto song_id = find_song_id(conn, path);
    if (!song_id) return;
    // Opened after the lookup, so an unknown path starts no transaction.
    sql::Transaction tx(conn);
    // The row holds whole seconds: 59999 ms is stored as 59, and a negative time as 0.
    insert_history_row(conn, path, *song_id, now,
                       std::max<std::int64_t>(payload.listened_ms, 0) / 1000, "play");
    auto identity =
        build_song_identity(payload.title, payload.artist, payload.album, payload.duration_ms,
                            parse_track_number(payload.track_number), payload.song_path);
    // The aggregates get the time in milliseconds, without the row's rounding down.
    apply_play_to_aggregates(conn, identity, now, payload.listened_ms,
                             classify_listen(payload.duration_ms, payload.listened_ms));
    tx.commit();
}

void insert_history_event(sql::Connection& conn, const std::string& normalized_path,
                          std::int64_t played_at) {
    auto song_id = find_song_id(conn, normalized_path);
    if (!song_id) return;
    // The row marks a place in the recent list, not a listen, hence 0 seconds.
    insert_history_row(conn, normalized_path, *song_id, played_at, 0, "recent");
}

void add_to_history(sql::Connection& conn, const std::string& song_path, std::int64_t now) {
    insert_history_event(conn, normalize_path(song_path), now);
}

}  // namespace tavro
