#include "music/files/song_paths.h"

#include <fmt/format.h>

#include "base/paths.h"

namespace tavro {

namespace {

// ?1 the old path, ?2 and ?3 the bounds of the paths below it, ?4 the new path, ?5 the byte
// offset (from 1) of what follows the old path. The range form keeps the comparison exact and
// lets both path indexes serve it.
constexpr const char* kSongsUpdate =
    "UPDATE songs SET path = ?4 || CAST(substr(CAST(path AS BLOB), ?5) AS TEXT) "
    "WHERE path = ?1 OR (path >= ?2 AND path < ?3)";
constexpr const char* kHistoryUpdate =
    "UPDATE play_history SET song_path = ?4 || CAST(substr(CAST(song_path AS BLOB), ?5) AS TEXT) "
    "WHERE song_path = ?1 OR (song_path >= ?2 AND song_path < ?3)";

void bind_move(sql::Statement& st, const MovedPath& move) {
    st.reset();
    // Only a real folder name has paths below it: not the empty text, and not a text ending in
    // '/' (for "/" the bounds would take in every stored path).
    const std::string& old = move.old_path;
    bool has_subtree = !old.empty() && old.back() != '/';
    FolderSubtree below = has_subtree ? folder_subtree(old) : FolderSubtree{old, old, old};
    st.bind(1, std::string_view(old))
        .bind(2, std::string_view(below.lower))
        .bind(3, std::string_view(below.upper))
        .bind(4, std::string_view(move.new_path))
        .bind(5, static_cast<std::int64_t>(old.size()) + 1);
}

}  // namespace

void update_song_paths(sql::Connection& conn, const std::vector<MovedPath>& moves) {
    if (moves.empty()) return;
    sql::Transaction tx(conn);
    rewrite_song_paths(conn, moves);
    tx.commit();
}

void rewrite_song_paths(sql::Connection& conn, const std::vector<MovedPath>& moves) {
    auto songs = conn.prepare(kSongsUpdate);
    auto history = conn.prepare(kHistoryUpdate);
    for (const auto& move : moves) {
        if (move.old_path == move.new_path) continue;
        try {
            bind_move(songs, move);
            songs.run();
        } catch (const sql::SqliteError& e) {
            throw CommandError(
                fmt::format("failed to update song path '{}': {}", move.old_path, e.what()));
        }
        try {
            bind_move(history, move);
            history.run();
        } catch (const sql::SqliteError& e) {
            throw CommandError(
                fmt::format("failed to update play history '{}': {}", move.old_path, e.what()));
        }
    }
}

}  // namespace tavro
