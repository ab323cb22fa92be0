#include "database/migrations.h"

#include <algorithm>
#include <optional>

#include "base/paths.h"

namespace tavro {

namespace {

// Runs one statement whose failure is dropped: the step is simply tried again at a later start
// where its condition still holds.
void run_ignoring_failure(sql::Connection& conn, const char* text) {
    try {
        auto st = conn.prepare(text);
        st.run();
    } catch (const sql::SqliteError&) {
    }
}

bool has_column(const std::vector<std::string>& columns, std::string_view name) {
    return std::find(columns.begin(), columns.end(), name) != columns.end();
}

void migrate_library_folders_layout(sql::Connection& conn) {
    if (has_column(table_columns(conn, "library_folders"), "path")) return;
    run_ignoring_failure(conn, "DROP TABLE IF EXISTS library_folders");
    run_ignoring_failure(conn,
                         "CREATE TABLE library_folders (path TEXT PRIMARY KEY, added_at INTEGER)");
}

void copy_sidebar_folders_into_library(sql::Connection& conn) {
    run_ignoring_failure(conn,
                         "INSERT OR IGNORE INTO library_folders (path, added_at) "
                         "SELECT path, added_at FROM sidebar_folders");
}

struct AddedSongColumn {
    const char* name;
    const char* alter;
};

constexpr AddedSongColumn kSongColumns[] = {
    {"bitrate", "ALTER TABLE songs ADD COLUMN bitrate INTEGER"},
    {"cover_thumb_path", "ALTER TABLE songs ADD COLUMN cover_thumb_path TEXT"},
    {"artist_names", "ALTER TABLE songs ADD COLUMN artist_names TEXT"},
    {"effective_artist_names", "ALTER TABLE songs ADD COLUMN effective_artist_names TEXT"},
    {"album_artist", "ALTER TABLE songs ADD COLUMN album_artist TEXT"},
    {"album_key", "ALTER TABLE songs ADD COLUMN album_key TEXT"},
    {"is_various_artists_album",
     "ALTER TABLE songs ADD COLUMN is_various_artists_album INTEGER DEFAULT 0"},
    {"collapse_artist_credits",
     "ALTER TABLE songs ADD COLUMN collapse_artist_credits INTEGER DEFAULT 0"},
    {"sample_rate", "ALTER TABLE songs ADD COLUMN sample_rate INTEGER"},
    {"bit_depth", "ALTER TABLE songs ADD COLUMN bit_depth INTEGER"},
    {"format", "ALTER TABLE songs ADD COLUMN format TEXT"},
    {"container", "ALTER TABLE songs ADD COLUMN container TEXT"},
    {"codec", "ALTER TABLE songs ADD COLUMN codec TEXT"},
    {"file_size", "ALTER TABLE songs ADD COLUMN file_size INTEGER"},
    {"track_number", "ALTER TABLE songs ADD COLUMN track_number TEXT"},
    {"disc_number", "ALTER TABLE songs ADD COLUMN disc_number TEXT"},
    {"added_at", "ALTER TABLE songs ADD COLUMN added_at INTEGER"},
    {"file_modified_at", "ALTER TABLE songs ADD COLUMN file_modified_at INTEGER"},
};

void add_missing_song_columns(sql::Connection& conn) {
    const auto columns = table_columns(conn, "songs");  // read once, before any ALTER
    for (const auto& c : kSongColumns) {
        if (!has_column(columns, c.name)) run_ignoring_failure(conn, c.alter);
    }
}

struct StoredAddedAt {
    std::string path;
    std::optional<std::int64_t> added_at;  // none when NULL or not an integer
};

// added_at follows the file's creation time. A row is written only when its value changes,
// so an unchanged library costs one metadata read per song and no write.
void refresh_added_at(sql::Connection& conn) {
    std::vector<StoredAddedAt> songs;
    {
        auto st = conn.prepare("SELECT path, added_at FROM songs");
        songs = sql::read_rows(st, [](sql::Statement& s) {
            StoredAddedAt row{s.read_text_required(0), std::nullopt};
            if (s.type(1) == sql::ColumnType::Integer) row.added_at = s.int64(1);
            return row;
        });
    }
    // One transaction for all: a library copied to a new disk changes every row, and a commit
    // per row made such a start take seconds before the window showed.
    sql::Transaction tx(conn);
    {
        auto update = conn.prepare("UPDATE songs SET added_at = ?1 WHERE path = ?2");
        for (const auto& song : songs) {
            auto seconds = file_creation_seconds(song.path);
            if (!seconds || seconds == song.added_at) continue;
            update.reset();
            update.bind(1, *seconds).bind(2, std::string_view(song.path));
            update.run();
        }
    }
    tx.commit();
}

void add_missing_play_history_columns(sql::Connection& conn) {
    const auto columns = table_columns(conn, "play_history");
    if (!has_column(columns, "played_seconds")) {
        run_ignoring_failure(
            conn, "ALTER TABLE play_history ADD COLUMN played_seconds INTEGER DEFAULT 0");
    }
    if (!has_column(columns, "song_id")) {
        run_ignoring_failure(conn, "ALTER TABLE play_history ADD COLUMN song_id INTEGER");
        run_ignoring_failure(
            conn, "CREATE INDEX IF NOT EXISTS idx_play_history_song_id ON play_history(song_id)");
    }
}

// The listening figures of a time window and the recent-history list read one event's rows
// by time; this index holds everything they read, so neither walks the table. Created here,
// after song_id exists, for new and existing databases.
void add_play_history_indexes(sql::Connection& conn) {
    run_ignoring_failure(conn,
                         "CREATE INDEX IF NOT EXISTS idx_play_history_event_played_at ON "
                         "play_history(event, played_at, song_id, played_seconds)");
}

// The moves and renames of the user's files under way: each is written here before the disk
// is touched and removed in the transaction that carries its rows, so a start-up after a kill
// can finish or undo it. Absent, no move starts.
void add_file_moves_table(sql::Connection& conn) {
    run_ignoring_failure(conn, R"(CREATE TABLE IF NOT EXISTS file_moves (
    id INTEGER PRIMARY KEY,
    source TEXT NOT NULL,
    target TEXT NOT NULL,
    temp TEXT NOT NULL,
    respell INTEGER NOT NULL DEFAULT 0,
    rows_path TEXT NOT NULL,
    rows_at_target INTEGER NOT NULL DEFAULT 0
))");
}

}  // namespace

std::vector<std::string> table_columns(sql::Connection& conn, std::string_view table) {
    // The table name is bound, never spliced into the statement.
    auto st = conn.prepare("SELECT name FROM pragma_table_info(?1)");
    st.bind(1, table);
    return sql::read_text_rows(st);
}

void run_migrations(sql::Connection& conn) {
    migrate_library_folders_layout(conn);
    copy_sidebar_folders_into_library(conn);
    add_missing_song_columns(conn);
    refresh_added_at(conn);
    add_missing_play_history_columns(conn);
    add_play_history_indexes(conn);
    add_file_moves_table(conn);
}

}  // namespace tavro
