/*
 * Creates the tables and indexes of library.db from one ordered list, running each entry as a
 * separate statement. An entry carries its own rule for failure: either the error stops the start,
 * or it is dropped and the loop goes on. Since the statements say IF NOT EXISTS, the list can run
 * at every start, but it leaves a table of an older layout as it is. Changing the columns of
 * existing tables is the work of the migrations, which must run afterwards.
 */
#include "database/schema.h"

#include <iterator>

namespace tavro {

namespace {

// One entry of the list below. A column added to a CREATE TABLE text here reaches new databases
// only; for existing ones the migrations need a matching ALTER TABLE, as they have for songs
// columns such as bitrate and codec.
struct SchemaStatement {
    const char* sql;
    // True lets the error leave create_schema, and with it init_database; false moves on to the
    // next entry.
    bool abort_on_failure;
};

// Names for the flag, so that an entry in the long list shows its failure rule at its end.
constexpr bool kAbort = true;
constexpr bool kIgnore = false;

// In creation order. The play_history statement and the indexes only ignore a failure: the
// database is usable without them until a later start creates them.
constexpr SchemaStatement kSchema[] = {
    {R"(CREATE TABLE IF NOT EXISTS songs (
    id INTEGER PRIMARY KEY,
    path TEXT NOT NULL UNIQUE,
    title TEXT,
    artist TEXT,
    artist_names TEXT,
    effective_artist_names TEXT,
    album TEXT,
    album_artist TEXT,
    album_key TEXT,
    is_various_artists_album INTEGER DEFAULT 0,
    collapse_artist_credits INTEGER DEFAULT 0,
    duration INTEGER,
    cover_path TEXT,
    cover_thumb_path TEXT,
    bitrate INTEGER,
    sample_rate INTEGER,
    bit_depth INTEGER,
    format TEXT,
    container TEXT,
    codec TEXT,
    file_size INTEGER,
    track_number TEXT,
    disc_number TEXT,
    added_at INTEGER,
    file_modified_at INTEGER
))",
     kAbort},
    {R"(CREATE TABLE IF NOT EXISTS artists (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL COLLATE NOCASE UNIQUE,
    avatar_path TEXT
))",
     kAbort},
    {R"(CREATE TABLE IF NOT EXISTS song_artists (
    song_id INTEGER NOT NULL,
    artist_id INTEGER NOT NULL,
    sort_order INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (song_id, artist_id),
    FOREIGN KEY(song_id) REFERENCES songs(id) ON DELETE CASCADE,
    FOREIGN KEY(artist_id) REFERENCES artists(id) ON DELETE CASCADE
))",
     kAbort},
    {"CREATE INDEX IF NOT EXISTS idx_song_artists_artist_id ON song_artists(artist_id)", kIgnore},
    {R"(CREATE TABLE IF NOT EXISTS library_folders (
    path TEXT PRIMARY KEY,
    added_at INTEGER
))",
     kAbort},
    {R"(CREATE TABLE IF NOT EXISTS sidebar_folders (
    path TEXT PRIMARY KEY,
    added_at INTEGER
))",
     kAbort},
    {R"(CREATE TABLE IF NOT EXISTS play_history (
    id INTEGER PRIMARY KEY,
    song_path TEXT NOT NULL,
    played_at INTEGER NOT NULL,
    event TEXT DEFAULT 'play'
))",
     kIgnore},
    {R"(CREATE TABLE IF NOT EXISTS statistics_meta (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
))",
     kAbort},
    {R"(CREATE TABLE IF NOT EXISTS global_stats (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    total_play_count INTEGER NOT NULL DEFAULT 0,
    total_play_time_ms INTEGER NOT NULL DEFAULT 0,
    first_played_at TEXT,
    last_played_at TEXT
))",
     kAbort},
    {R"(CREATE TABLE IF NOT EXISTS song_stats (
    id INTEGER PRIMARY KEY,
    strict_identity_key TEXT NOT NULL UNIQUE,
    title TEXT,
    artist TEXT,
    album TEXT,
    duration_ms INTEGER NOT NULL DEFAULT 0,
    track_number INTEGER,
    play_count INTEGER NOT NULL DEFAULT 0,
    play_time_ms INTEGER NOT NULL DEFAULT 0,
    full_play_count INTEGER NOT NULL DEFAULT 0,
    skip_count INTEGER NOT NULL DEFAULT 0,
    first_played_at TEXT,
    last_played_at TEXT
))",
     kAbort},
    {R"(CREATE TABLE IF NOT EXISTS daily_stats (
    date TEXT PRIMARY KEY,
    play_count INTEGER NOT NULL DEFAULT 0,
    play_time_ms INTEGER NOT NULL DEFAULT 0,
    unique_songs INTEGER NOT NULL DEFAULT 0,
    unique_artists INTEGER NOT NULL DEFAULT 0
))",
     kAbort},
    {R"(CREATE TABLE IF NOT EXISTS hourly_stats (
    hour INTEGER PRIMARY KEY,
    play_count INTEGER NOT NULL DEFAULT 0,
    play_time_ms INTEGER NOT NULL DEFAULT 0
))",
     kAbort},
    {R"(CREATE TABLE IF NOT EXISTS daily_unique_song_entries (
    date TEXT NOT NULL,
    song_identity_key TEXT NOT NULL,
    PRIMARY KEY (date, song_identity_key)
))",
     kAbort},
    {R"(CREATE TABLE IF NOT EXISTS daily_unique_artist_entries (
    date TEXT NOT NULL,
    artist_key TEXT NOT NULL,
    PRIMARY KEY (date, artist_key)
))",
     kAbort},
    {R"(CREATE TABLE IF NOT EXISTS recent_plays (
    id INTEGER PRIMARY KEY,
    recent_dedupe_key TEXT NOT NULL UNIQUE,
    played_at TEXT NOT NULL,
    title TEXT,
    artist TEXT,
    album TEXT,
    duration_ms INTEGER NOT NULL DEFAULT 0,
    listened_ms INTEGER NOT NULL DEFAULT 0,
    is_full_play INTEGER NOT NULL DEFAULT 0,
    is_skip INTEGER NOT NULL DEFAULT 0
))",
     kAbort},
    {R"(CREATE TABLE IF NOT EXISTS imported_exports_log (
    export_id TEXT PRIMARY KEY,
    imported_at TEXT NOT NULL
))",
     kAbort},
    {"CREATE INDEX IF NOT EXISTS idx_songs_added_at ON songs(added_at)", kIgnore},
    {"CREATE INDEX IF NOT EXISTS idx_songs_album_key ON songs(album_key)", kIgnore},
    {"CREATE INDEX IF NOT EXISTS idx_songs_album_artist ON songs(album_artist)", kIgnore},
    {"CREATE INDEX IF NOT EXISTS idx_play_history_played_at ON play_history(played_at)", kIgnore},
    // A moved song's history is found without reading all of it.
    {"CREATE INDEX IF NOT EXISTS idx_play_history_song_path ON play_history(song_path)", kIgnore},
    {"CREATE INDEX IF NOT EXISTS idx_song_stats_play_count ON song_stats(play_count DESC)",
     kIgnore},
    {"CREATE INDEX IF NOT EXISTS idx_song_stats_play_time_ms ON song_stats(play_time_ms DESC)",
     kIgnore},
    {"CREATE INDEX IF NOT EXISTS idx_recent_plays_played_at ON recent_plays(played_at DESC)",
     kIgnore},
};

// Counts 15 tables and 9 indexes. Adding or removing an entry stops the build until this number is
// changed too, which guards against an entry lost by accident.
static_assert(std::size(kSchema) == 24);

// One statement, prepared and run on its own; a statement that answers with a row counts as a
// failure (none of ours does).
void run_schema_statement(sql::Connection& conn, const char* text) {
    // A syntax error or a missing column already throws here, before anything runs; the caller
    // treats it like a failure of the step itself.
    auto st = conn.prepare(text);
    // step() is true when a row came back. Throwing the same error type as SQLite's own failures
    // puts this case under the entry's failure rule as well.
    if (st.step()) throw sql::SqliteError(SQLITE_MISUSE, "schema statement returned a row");
}

}  // namespace

void create_schema(sql::Connection& conn) {
    // No transaction surrounds the loop, so if a required entry throws, the tables created before
    // it stay. The next start passes over them and carries on from the one that failed.
    for (const auto& s : kSchema) {
        try {
            run_schema_statement(conn, s.sql);
        } catch (const sql::SqliteError&) {
            // An example of a dropped failure: an older songs table without album_key makes
            // idx_songs_album_key fail here. The migrations then add the column, and the following
            // start creates the index. Only SqliteError is caught, so other exceptions pass
            // through whatever the flag says.
            if (s.abort_on_failure) throw;
        }
    }
}

}  // namespace tavro
