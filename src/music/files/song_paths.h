#pragma once
// The stored paths of songs that moved on disk.
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

// One moved file or folder: both paths in normal form.
struct MovedPath {
    std::string old_path;
    std::string new_path;

    void write_json(JsonWriter& w) const {
        w.begin_object().field("old_path", old_path).field("new_path", new_path).end_object();
    }
};

// Rewrites `path` of songs and `song_path` of play_history for every pair, in list order and
// in one transaction: a stored path equal to the old path takes the new one, and a stored path
// below it (a moved folder) takes the new path in place of that prefix. Song ids and every
// other column stay. The first failure rolls everything back and throws CommandError with
// "failed to update song path '<old>': <database text>" (or "failed to update play history
// ..."). An empty list touches nothing. Needs the caller to hold the database lock.
void update_song_paths(sql::Connection& conn, const std::vector<MovedPath>& moves);

// The same rewrite inside a transaction the caller holds (and rolls back on a throw).
void rewrite_song_paths(sql::Connection& conn, const std::vector<MovedPath>& moves);

}  // namespace tavro
