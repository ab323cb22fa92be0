#pragma once
// The journal of moves and renames of the user's files (table file_moves): a move is written
// down before the disk is touched and struck out in the transaction that carries its rows, so
// a start-up after a kill finds every move that may be half done. Each call needs the caller to
// hold the database lock.
#include <cstdint>
#include <string>
#include <vector>

#include "music/files/song_paths.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

struct RecordedMove {
    std::int64_t id = 0;
    std::string source;  // the names the disk step uses
    std::string target;
    std::string temp;             // beside the target: a copy, or a respelling, passes through it
    bool respell = false;         // source and target name one entry under two spellings
    std::string rows_path;        // the stored path the library's rows hold now
    bool rows_at_target = false;  // those rows are the target's (a move back), not the source's
};

// Writes the move down in a transaction of its own and sets its id.
void record_move(sql::Connection& conn, RecordedMove& move);

// Rewrites the recorded move (same id), as when it turns into the move back to its rows.
void rerecord_move(sql::Connection& conn, const RecordedMove& move);

void forget_move(sql::Connection& conn, std::int64_t id);

// In one transaction: the rows follow (update_song_paths of the pairs, in order) and the moves
// are struck out. Throws CommandError with update_song_paths' texts; nothing changes then.
void commit_moves(sql::Connection& conn, const std::vector<std::int64_t>& ids,
                  const std::vector<MovedPath>& rows);

// Every move written down, oldest first.
std::vector<RecordedMove> recorded_moves(sql::Connection& conn);

}  // namespace tavro
