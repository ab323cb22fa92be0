/*
 * Merges plays into the statistics tables and reads the tables back into records. The
 * StatTableWriter methods take their statements from slots filled on first use, bind the
 * parameters and run them; sums go through run_checked_upsert, which throws on overflow and leaves
 * undoing the row to the caller's transaction. The readers of songs, hours, days and recent plays
 * are lenient and take a counter of the wrong type as 0, while read_global_stats and the column
 * helpers it uses throw.
 */
#include "statistics/stat_tables.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "base/errors.h"

namespace tavro {

namespace {

// SQLite's two-argument MIN and MAX give NULL when either side is NULL, so COALESCE then takes
// whichever time there is: stored NULL and incoming T gives T, and both NULL stays NULL. Times are
// compared as text. The fixed id 1 keeps all these writes on one row.
constexpr const char* kUpsertGlobal =
    R"(INSERT INTO global_stats (id, total_play_count, total_play_time_ms, first_played_at, last_played_at)
VALUES (1, ?1, ?2, ?3, ?4)
ON CONFLICT(id) DO UPDATE SET
    total_play_count = global_stats.total_play_count + excluded.total_play_count,
    total_play_time_ms = global_stats.total_play_time_ms + excluded.total_play_time_ms,
    first_played_at = COALESCE(MIN(global_stats.first_played_at, excluded.first_played_at), global_stats.first_played_at, excluded.first_played_at),
    last_played_at = COALESCE(MAX(global_stats.last_played_at, excluded.last_played_at), global_stats.last_played_at, excluded.last_played_at)
RETURNING typeof(total_play_count), typeof(total_play_time_ms))";

// The latest write decides the descriptive columns, while the counters add up. The typeof()
// columns must stay in the order of the list that upsert_song_stats passes, as that is how an
// error finds its column name.
constexpr const char* kUpsertSong =
    R"(INSERT INTO song_stats (strict_identity_key, title, artist, album, duration_ms, track_number, play_count, play_time_ms, full_play_count, skip_count, first_played_at, last_played_at)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)
ON CONFLICT(strict_identity_key) DO UPDATE SET
    title = excluded.title,
    artist = excluded.artist,
    album = excluded.album,
    duration_ms = excluded.duration_ms,
    track_number = excluded.track_number,
    play_count = song_stats.play_count + excluded.play_count,
    play_time_ms = song_stats.play_time_ms + excluded.play_time_ms,
    full_play_count = song_stats.full_play_count + excluded.full_play_count,
    skip_count = song_stats.skip_count + excluded.skip_count,
    first_played_at = COALESCE(MIN(song_stats.first_played_at, excluded.first_played_at), song_stats.first_played_at, excluded.first_played_at),
    last_played_at = COALESCE(MAX(song_stats.last_played_at, excluded.last_played_at), song_stats.last_played_at, excluded.last_played_at)
RETURNING typeof(play_count), typeof(play_time_ms), typeof(full_play_count), typeof(skip_count))";

// Unique counts of two sources may cover the same songs, so they are not added: 5 stored and 3
// incoming leave 5, not 8.
constexpr const char* kUpsertDaily =
    R"(INSERT INTO daily_stats (date, play_count, play_time_ms, unique_songs, unique_artists)
VALUES (?1, ?2, ?3, ?4, ?5)
ON CONFLICT(date) DO UPDATE SET
    play_count = daily_stats.play_count + excluded.play_count,
    play_time_ms = daily_stats.play_time_ms + excluded.play_time_ms,
    unique_songs = MAX(daily_stats.unique_songs, excluded.unique_songs),
    unique_artists = MAX(daily_stats.unique_artists, excluded.unique_artists)
RETURNING typeof(play_count), typeof(play_time_ms))";

// Records a single listen. Here the unique counts are added, since each one bound is 0 or 1 for
// this listen, and so all four columns are sums that need the overflow check.
constexpr const char* kAddDailyListen =
    R"(INSERT INTO daily_stats (date, play_count, play_time_ms, unique_songs, unique_artists)
VALUES (?1, 1, ?2, ?3, ?4)
ON CONFLICT(date) DO UPDATE SET
    play_count = daily_stats.play_count + 1,
    play_time_ms = daily_stats.play_time_ms + excluded.play_time_ms,
    unique_songs = daily_stats.unique_songs + excluded.unique_songs,
    unique_artists = daily_stats.unique_artists + excluded.unique_artists
RETURNING typeof(play_count), typeof(play_time_ms), typeof(unique_songs), typeof(unique_artists))";

constexpr const char* kUpsertHourly = R"(INSERT INTO hourly_stats (hour, play_count, play_time_ms)
VALUES (?1, ?2, ?3)
ON CONFLICT(hour) DO UPDATE SET
    play_count = hourly_stats.play_count + excluded.play_count,
    play_time_ms = hourly_stats.play_time_ms + excluded.play_time_ms
RETURNING typeof(play_count), typeof(play_time_ms))";

// OR IGNORE drops a row that breaks a uniqueness constraint without raising an error;
// insert_recent_play tells the two cases apart by the change count.
constexpr const char* kInsertRecent =
    "INSERT OR IGNORE INTO recent_plays (recent_dedupe_key, played_at, title, artist, album, "
    "duration_ms, listened_ms, is_full_play, is_skip) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";

// Deletes what lies beyond the newest ?1 rows (newest: larger played_at, then larger id),
// taken from the oldest end, so a table at its size costs a count and no sort of the rest.
constexpr const char* kTrimRecent =
    "DELETE FROM recent_plays WHERE id IN (SELECT id FROM recent_plays ORDER BY played_at ASC, "
    "id ASC LIMIT MAX((SELECT COUNT(*) FROM recent_plays) - ?1, 0))";

// Marking twice is harmless, because the second write just sets the same value again.
constexpr const char* kMarkBackfilled =
    "INSERT INTO statistics_meta (key, value) VALUES (?1, '1') ON CONFLICT(key) DO UPDATE SET "
    "value = excluded.value";

constexpr const char* kAddUniqueSong =
    "INSERT OR IGNORE INTO daily_unique_song_entries (date, song_identity_key) VALUES (?1, ?2)";
constexpr const char* kAddUniqueArtist =
    "INSERT OR IGNORE INTO daily_unique_artist_entries (date, artist_key) VALUES (?1, ?2)";

// Names one summed column for the overflow message; entry i belongs to column i of the RETURNING
// clause.
struct SumColumn {
    const char* table;
    const char* column;
    std::int64_t added;
};

// Steps an upsert whose RETURNING clause gives typeof() of each summed column. SQLite turns
// a sum beyond the 64-bit range into a REAL, which no reader accepts afterwards, so such a
// sum is refused; the caller's transaction takes the row back.
template <size_t N>
void run_checked_upsert(sql::Statement& st, const SumColumn (&sums)[N]) {
    if (st.step()) {
        for (size_t i = 0; i < N; ++i) {
            if (st.text(static_cast<int>(i)) != "integer") {
                // The statement is kept for reuse, so it has to be reset before the exception
                // leaves this function.
                st.reset();
                throw CommandError(
                    fmt::format("adding {} to {}.{} would overflow its 64-bit integer",
                                sums[i].added, sums[i].table, sums[i].column));
            }
        }
        // Runs the statement to its end before the reset, rather than dropping it with a step
        // still pending.
        while (st.step()) {
        }
    }
    st.reset();
}

// Without the reset, the next bind on the kept statement would fail.
void run_once(sql::Statement& st) {
    st.run();
    st.reset();
}

// A real, text or NULL counter becomes 0, even a real 3.0, so one odd value costs that number and
// not the whole row.
std::int64_t lenient_int(const sql::Statement& st, int col) {
    return st.type(col) == sql::ColumnType::Integer ? st.int64(col) : 0;
}

// Only NULL becomes empty; a value that read_text refuses still raises its RowError.
std::string text_or_empty(const sql::Statement& st, int col) {
    return st.read_text(col).value_or("");
}

const char* type_name(sql::ColumnType t) {
    switch (t) {
        case sql::ColumnType::Integer:
            return "Integer";
        case sql::ColumnType::Float:
            return "Real";
        case sql::ColumnType::Text:
            return "Text";
        case sql::ColumnType::Blob:
            return "Blob";
        case sql::ColumnType::Null:
            break;
    }
    return "Null";
}

[[noreturn]] void invalid_column(const sql::Statement& st, int col, const char* name) {
    throw CommandError(fmt::format("Invalid column type {} at index: {}, name: {}",
                                   type_name(st.type(col)), col, name));
}

// A stored value in SQLite's order: NULL, then numbers by value, then text, then blobs (both
// by their bytes). Counters hold integers; the other classes only come from outside edits.
struct StoredValue {
    // 0 is NULL, 1 a number, 2 text and 3 a blob. A lower rank sorts first whatever the value, so
    // the text 10 comes after the number 99.
    int rank = 0;
    // Decides when both sides are integers, without any rounding. INT64_MIN is the mark of a real,
    // so a stored integer of that value is compared through number as well.
    std::int64_t integer = 0;
    long double number = 0;  // exact for every 64-bit integer as well
    std::string bytes;

    static StoredValue integer_value(std::int64_t n) {
        return {1, n, static_cast<long double>(n), {}};
    }
    static StoredValue of(const sql::Statement& st, int col) {
        StoredValue v;
        switch (st.type(col)) {
            case sql::ColumnType::Null:
                break;
            case sql::ColumnType::Integer:
                v.rank = 1;
                v.integer = st.int64(col);
                v.number = static_cast<long double>(v.integer);
                break;
            case sql::ColumnType::Float:
                v.rank = 1;
                v.number = st.real(col);
                v.integer = INT64_MIN;  // marks a real
                break;
            case sql::ColumnType::Text:
            case sql::ColumnType::Blob: {
                v.rank = st.type(col) == sql::ColumnType::Text ? 2 : 3;
                // The pointer is fetched before the size, the order SQLite recommends. It is null
                // for an empty blob, hence the empty literal, and the explicit length keeps
                // embedded zero bytes.
                auto* p = static_cast<const char*>(sqlite3_column_blob(st.get(), col));
                v.bytes.assign(p ? p : "",
                               static_cast<size_t>(sqlite3_column_bytes(st.get(), col)));
                break;
            }
        }
        return v;
    }
    // Negative, 0 or positive as this value sorts before, with or after the other.
    int compare(const StoredValue& o) const {
        if (rank != o.rank) return rank < o.rank ? -1 : 1;
        if (rank == 1) {
            if (integer != INT64_MIN && o.integer != INT64_MIN) {
                return integer < o.integer ? -1 : integer > o.integer ? 1 : 0;
            }
            // Reached when at least one side carries the mark of a real: integer 2 against real
            // 2.5 gives -1.
            return number < o.number ? -1 : number > o.number ? 1 : 0;
        }
        // std::string compares its chars as unsigned, so bytes from 0x80 up come after ASCII, and
        // a proper prefix comes first.
        auto c = bytes.compare(o.bytes);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
};

// SQLite's NOCASE: bytes compared with A-Z folded, a proper prefix first.
bool nocase_less(std::string_view a, std::string_view b) {
    // Accented capitals stay distinct from their small forms, as only ASCII letters fold. The
    // unsigned cast puts the bytes of such letters after ASCII even where char is signed.
    auto fold = [](char c) {
        return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    };
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]);
    }
    // Echo and echo arrive here with equal lengths and give false both ways, which makes them a
    // tie.
    return a.size() < b.size();
}

}  // namespace

// The strict counterpart of lenient_int: NULL, or a real with a whole value, throws.
std::int64_t read_integer_column(const sql::Statement& st, int col, const char* name) {
    if (st.type(col) != sql::ColumnType::Integer) invalid_column(st, col, name);
    return st.int64(col);
}

// NULL passes as none. A RowError from read_text becomes a CommandError that names the column, and
// since invalid_column does not return, the catch needs no value of its own.
std::optional<std::string> read_text_or_null_column(const sql::Statement& st, int col,
                                                    const char* name) {
    try {
        return st.read_text(col);
    } catch (const sql::RowError&) {
        invalid_column(st, col, name);
    }
}

std::string read_text_column(const sql::Statement& st, int col, const char* name) {
    auto text = read_text_or_null_column(st, col, name);
    // Here NULL is an error as well, reported as type Null.
    if (!text) invalid_column(st, col, name);
    return std::move(*text);
}

// Two records with the same key are the same play, even if album, listened time or flags differ. A
// negative duration counts as 0, so -5 and 0 both end the key in |0.
std::string recent_dedupe_key(const PortableRecentPlay& play) {
    return fmt::format("{}|{}|{}|{}", play.played_at, normalize_stat_key(play.title),
                       normalize_stat_key(play.artist),
                       std::max<std::int64_t>(play.duration_ms, 0));
}

// Prepares on first use, so a writer that touches one table pays for that table's statements
// alone. The reference points into the slot and keeps its old bindings after a reset, which is why
// callers bind each parameter anew.
sql::Statement& StatTableWriter::statement(std::optional<sql::Statement>& slot, const char* text) {
    if (!slot) slot.emplace(conn_, text);
    return *slot;
}

// The counts are added to the stored ones, so passing the same record twice counts it twice.
void StatTableWriter::upsert_global_stats(const PortableGlobalStats& g) {
    auto& st = statement(global_, kUpsertGlobal);
    st.bind(1, g.total_play_count)
        .bind(2, g.total_play_time_ms)
        .bind(3, g.first_played_at)
        .bind(4, g.last_played_at);
    run_checked_upsert(st, {{"global_stats", "total_play_count", g.total_play_count},
                            {"global_stats", "total_play_time_ms", g.total_play_time_ms}});
}

// The row is found by the key made from the identity, and the identity's own fields are stored
// beside it so that read_song_stats can rebuild it.
void StatTableWriter::upsert_song_stats(const SongIdentity& id, const PortableSongStats& s) {
    auto& st = statement(song_, kUpsertSong);
    st.bind(1, make_song_identity_key(id))
        .bind(2, id.title)
        .bind(3, id.artist)
        .bind(4, id.album)
        .bind(5, id.duration_ms)
        .bind(6, id.track_number)
        .bind(7, s.play_count)
        .bind(8, s.play_time_ms)
        .bind(9, s.full_play_count)
        .bind(10, s.skip_count)
        .bind(11, s.first_played_at)
        .bind(12, s.last_played_at);
    run_checked_upsert(st, {{"song_stats", "play_count", s.play_count},
                            {"song_stats", "play_time_ms", s.play_time_ms},
                            {"song_stats", "full_play_count", s.full_play_count},
                            {"song_stats", "skip_count", s.skip_count}});
}

void StatTableWriter::upsert_daily_stats(const PortableDailyStats& d) {
    auto& st = statement(daily_, kUpsertDaily);
    st.bind(1, d.date)
        .bind(2, d.play_count)
        .bind(3, d.play_time_ms)
        .bind(4, d.unique_songs)
        .bind(5, d.unique_artists);
    // The unique counts are missing from this list because MAX picks one of two values and cannot
    // overflow.
    run_checked_upsert(st, {{"daily_stats", "play_count", d.play_count},
                            {"daily_stats", "play_time_ms", d.play_time_ms}});
}

// new_song and new_artist should be true just for the first listen of that song or artist on the
// date, which is what add_daily_unique_song and add_daily_unique_artist report. Otherwise the
// unique counts drift from the entry tables.
void StatTableWriter::add_listen_to_daily_stats(const std::string& date, std::int64_t listened_ms,
                                                bool new_song, bool new_artist) {
    auto& st = statement(daily_listen_, kAddDailyListen);
    const std::int64_t songs = new_song ? 1 : 0, artists = new_artist ? 1 : 0;
    st.bind(1, date).bind(2, listened_ms).bind(3, songs).bind(4, artists);
    run_checked_upsert(st, {{"daily_stats", "play_count", 1},
                            {"daily_stats", "play_time_ms", listened_ms},
                            {"daily_stats", "unique_songs", songs},
                            {"daily_stats", "unique_artists", artists}});
}

// The hour is bound as given, and read_hourly_stats returns only 0 to 23, so the caller has to
// stay in that range.
void StatTableWriter::upsert_hourly_stats(const PortableHourlyStats& h) {
    auto& st = statement(hourly_, kUpsertHourly);
    st.bind(1, h.hour).bind(2, h.play_count).bind(3, h.play_time_ms);
    run_checked_upsert(st, {{"hourly_stats", "play_count", h.play_count},
                            {"hourly_stats", "play_time_ms", h.play_time_ms}});
}

// True when the play was new to the table. A play older than all those kept is inserted and then
// trimmed at once, and still gives true.
bool StatTableWriter::insert_recent_play(const PortableRecentPlay& play) {
    auto& ins = statement(recent_, kInsertRecent);
    ins.bind(1, recent_dedupe_key(play))
        .bind(2, play.played_at)
        .bind(3, play.title)
        .bind(4, play.artist)
        .bind(5, play.album)
        .bind(6, play.duration_ms)
        .bind(7, play.listened_ms)
        .bind(8, std::int64_t{play.is_full_play ? 1 : 0})
        .bind(9, std::int64_t{play.is_skip ? 1 : 0});
    run_once(ins);
    // Has to be read before the trim, whose DELETE replaces the connection's change count.
    const bool inserted = conn_.changes() > 0;
    auto& trim = statement(recent_trim_, kTrimRecent);
    // If the limit were 100, a table of 101 rows would lose its oldest one. With 40 rows the
    // difference is -60, which MAX lifts to 0; SQLite takes a negative LIMIT as no limit and would
    // delete everything.
    trim.bind(1, kRecentPlaysKept);
    run_once(trim);
    return inserted;
}

void StatTableWriter::mark_aggregates_backfilled() {
    auto& st = statement(mark_, kMarkBackfilled);
    st.bind(1, kBackfillMarkKey);
    run_once(st);
}

// True the first time the date and song meet, false on repeats, so the result can serve as
// new_song in add_listen_to_daily_stats.
bool StatTableWriter::add_daily_unique_song(const std::string& date, const std::string& song_key) {
    auto& st = statement(unique_song_, kAddUniqueSong);
    st.bind(1, date).bind(2, song_key);
    run_once(st);
    return conn_.changes() > 0;
}

bool StatTableWriter::add_daily_unique_artist(const std::string& date,
                                              const std::string& artist_key) {
    auto& st = statement(unique_artist_, kAddUniqueArtist);
    st.bind(1, date).bind(2, artist_key);
    run_once(st);
    return conn_.changes() > 0;
}

// Leaves statistics_meta alone, so the mark of mark_aggregates_backfilled survives. The deletes
// run one by one without a transaction of their own; a caller that needs all or nothing must open
// one.
void reset_statistics_aggregates(sql::Connection& conn) {
    for (const char* table :
         {"global_stats", "song_stats", "daily_stats", "hourly_stats", "daily_unique_song_entries",
          "daily_unique_artist_entries", "recent_plays"}) {
        // A table name cannot be a bound parameter, so it is formatted in from the fixed list
        // above.
        auto st = conn.prepare(fmt::format("DELETE FROM {}", table));
        st.run();
    }
}

PortableGlobalStats read_global_stats(sql::Connection& conn) {
    auto st = conn.prepare(
        "SELECT total_play_count, total_play_time_ms, first_played_at, last_played_at FROM "
        "global_stats WHERE id = 1");
    PortableGlobalStats g;
    // No row means that nothing has been counted yet, and the zero defaults are the answer. A row
    // that exists is read strictly, and a counter that is not an integer throws.
    if (!st.step()) return g;
    g.total_play_count = read_integer_column(st, 0, "total_play_count");
    g.total_play_time_ms = read_integer_column(st, 1, "total_play_time_ms");
    g.first_played_at = read_text_or_null_column(st, 2, "first_played_at");
    g.last_played_at = read_text_or_null_column(st, 3, "last_played_at");
    return g;
}

std::vector<PortableSongStatsEntry> read_song_stats(sql::Connection& conn) {
    // Read in table order and sorted here as ORDER BY play_count DESC, play_time_ms DESC,
    // title COLLATE NOCASE ASC would sort the stored values. The database would walk the
    // play_count index and fetch the rows out of table order, or copy them all through its
    // sorter. The keys are kept small so that the sort stays in the cache.
    struct SortKey {
        std::int64_t plays = 0, time = 0;  // the stored integers, when both are integers
        // Index into rows and null_title, which grow in step; the sort moves only the keys.
        std::uint32_t row = 0;
        std::int32_t odd = -1;  // else the index of the stored values in `odd_values`
    };
    std::vector<PortableSongStatsEntry> rows;
    std::vector<bool> null_title;
    std::vector<SortKey> keys;
    std::vector<std::pair<StoredValue, StoredValue>> odd_values;
    auto st = conn.prepare(
        "SELECT title, artist, album, duration_ms, track_number, play_count, play_time_ms, "
        "full_play_count, skip_count, first_played_at, last_played_at FROM song_stats");
    while (st.next_row()) {
        // A row whose text cannot be read is left out and the rest still load. The appends to
        // rows, null_title and keys come after those reads, so a skipped row leaves the three
        // lists in step.
        try {
            PortableSongStatsEntry e;
            auto& id = e.song_identity;
            // Kept as an optional because a NULL title sorts before an empty one, a difference
            // that is lost once the identity holds an empty text for both.
            auto title = st.read_text(0);
            id.title = title.value_or("");
            id.artist = text_or_empty(st, 1);
            id.album = text_or_empty(st, 2);
            id.duration_ms = lenient_int(st, 3);
            id.track_number = st.read_int(4);
            auto& c = e.song_stats;
            c.play_count = lenient_int(st, 5);
            c.play_time_ms = lenient_int(st, 6);
            c.full_play_count = lenient_int(st, 7);
            c.skip_count = lenient_int(st, 8);
            c.first_played_at = st.read_text(9);
            c.last_played_at = st.read_text(10);
            SortKey k{c.play_count, c.play_time_ms, static_cast<std::uint32_t>(rows.size()), -1};
            // lenient_int has turned such a value into 0, which would misplace the row: a stored
            // real 2.5 belongs between 2 and 3. The stored pair is kept aside for comparing, while
            // the returned record still shows 0.
            if (st.type(5) != sql::ColumnType::Integer || st.type(6) != sql::ColumnType::Integer) {
                k.odd = static_cast<std::int32_t>(odd_values.size());
                odd_values.emplace_back(StoredValue::of(st, 5), StoredValue::of(st, 6));
            }
            rows.push_back(std::move(e));
            null_title.push_back(!title);
            keys.push_back(k);
        } catch (const sql::RowError&) {
        }
    }
    // Gives both kinds of key the same form, so that a row of plain integers can be compared with
    // an odd one.
    auto stored = [&](const SortKey& k) {
        if (k.odd >= 0) return odd_values[static_cast<size_t>(k.odd)];
        return std::pair{StoredValue::integer_value(k.plays), StoredValue::integer_value(k.time)};
    };
    // Stable, so rows that tie on plays, time and title stay in the order they were read.
    std::stable_sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
        // The common case compares plain integers and builds no StoredValue.
        if (a.odd < 0 && b.odd < 0) {
            if (a.plays != b.plays) return a.plays > b.plays;
            if (a.time != b.time) return a.time > b.time;
        } else {
            auto x = stored(a), y = stored(b);
            // A nonzero result decides, and positive means a is larger and goes first, as the
            // order is descending. Zero falls through to the time and then the title.
            if (auto c = x.first.compare(y.first)) return c > 0;
            if (auto c = x.second.compare(y.second)) return c > 0;
        }
        // A NULL title goes first, as in SQLite's ascending order, and two NULL titles tie.
        if (null_title[a.row] || null_title[b.row]) return null_title[a.row] && !null_title[b.row];
        return nocase_less(rows[a.row].song_identity.title, rows[b.row].song_identity.title);
    });
    std::vector<PortableSongStatsEntry> out;
    out.reserve(rows.size());
    // Each row index occurs in exactly one key, so no record is moved from twice.
    for (const auto& k : keys) out.push_back(std::move(rows[k.row]));
    return out;
}

std::array<PortableHourlyStats, 24> read_hourly_stats(sql::Connection& conn) {
    // All 24 hours are returned, with zeros for those that have no row.
    std::array<PortableHourlyStats, 24> hours{};
    for (size_t h = 0; h < hours.size(); ++h) hours[h].hour = static_cast<std::int64_t>(h);
    auto st = conn.prepare("SELECT hour, play_count, play_time_ms FROM hourly_stats");
    while (st.next_row()) {
        if (st.type(0) != sql::ColumnType::Integer) continue;
        auto hour = st.int64(0);
        // Guards the array index below; a stored hour of 24 would write past the last slot.
        if (hour < 0 || hour > 23) continue;
        auto& slot = hours[static_cast<size_t>(hour)];
        slot.play_count = lenient_int(st, 1);
        slot.play_time_ms = lenient_int(st, 2);
    }
    return hours;
}

// Newest first, with the larger id first among equal times. The limit holds even if the table has
// more rows than the trim in insert_recent_play would leave.
std::vector<PortableRecentPlay> read_recent_plays(sql::Connection& conn) {
    auto st = conn.prepare(
        "SELECT played_at, title, artist, album, duration_ms, listened_ms, is_full_play, is_skip "
        "FROM recent_plays ORDER BY played_at DESC, id DESC LIMIT ?1");
    st.bind(1, kRecentPlaysKept);
    return sql::read_rows(st, [](const sql::Statement& s) {
        PortableRecentPlay p;
        p.played_at = s.read_text_required(0);
        p.title = text_or_empty(s, 1);
        p.artist = text_or_empty(s, 2);
        p.album = text_or_empty(s, 3);
        p.duration_ms = lenient_int(s, 4);
        p.listened_ms = lenient_int(s, 5);
        // Any positive integer counts as set; zero, a negative number, NULL or another type reads
        // as false.
        p.is_full_play = lenient_int(s, 6) > 0;
        p.is_skip = lenient_int(s, 7) > 0;
        return p;
    });
}

// The row must select date, play_count, play_time_ms, unique_songs and unique_artists in this
// order, as columns are read by position. None means that the date is NULL or unreadable, while a
// bad counter just becomes 0.
std::optional<PortableDailyStats> map_daily_stats_row(const sql::Statement& row) {
    PortableDailyStats d;
    try {
        d.date = row.read_text_required(0);
    } catch (const sql::RowError&) {
        return std::nullopt;
    }
    d.play_count = lenient_int(row, 1);
    d.play_time_ms = lenient_int(row, 2);
    d.unique_songs = lenient_int(row, 3);
    d.unique_artists = lenient_int(row, 4);
    return d;
}

}  // namespace tavro
