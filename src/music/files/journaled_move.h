#pragma once
// Moves and renames of the user's files with the library's rows following them, each written
// into the move journal before the disk is touched, so that a kill at any moment leaves the
// file whole at one place with its rows pointing at it, once the next start-up has settled the
// journal.
#include <cstddef>
#include <string>
#include <system_error>
#include <vector>

#include "database/database.h"
#include "music/files/move_journal.h"
#include "music/files/song_paths.h"

namespace tavro {

struct MoveOutcome {
    enum class Kind {
        Moved,        // on disk, and in the rows once carried
        NotRecorded,  // the journal could not be written: nothing was touched
        DiskRefused,  // the disk step failed: nothing moved
        RowsRefused,  // the rows could not follow: the file went back (unless `stayed`)
    };
    Kind kind = Kind::Moved;
    MovedPath rows;              // Moved: the stored paths, old and new
    std::error_code disk_error;  // DiskRefused (EEXIST: another file has the target's name)
    std::string text;            // NotRecorded, RowsRefused: the database's text
    bool lock_poisoned = false;  // NotRecorded, RowsRefused: the text is the poisoned lock's
    std::string stayed;          // RowsRefused: "'<target>' (<OS text>)" when it could not go back
};

// Moves made one after the other whose rows are carried a group at a time: the rows of one
// listen per song touch pages that the next songs share, so a group costs far less than its
// moves one by one. A kill loses none of them: each stays in the journal until its rows follow.
class MoveGroup {
  public:
    explicit MoveGroup(DbState& db) : db_(db) {}
    MoveGroup(const MoveGroup&) = delete;
    MoveGroup& operator=(const MoveGroup&) = delete;
    ~MoveGroup();

    // Records the move of `from` to `to` and makes it on disk as move_no_replace does (never
    // replacing, copied across file systems); the stored form of `from` is taken before.
    // Answers Moved (its rows follow at the next carry), NotRecorded or DiskRefused. A missing
    // source, and a target that is another file, are refused before anything is written.
    MoveOutcome move(const std::string& from, const std::string& to);

    // Carries the rows of the moves made since the last call, in order, in one transaction;
    // where that fails, each on its own. Answers one outcome per move, in order: Moved, or
    // RowsRefused, whose file has gone back to its rows.
    std::vector<MoveOutcome> carry();

    std::size_t pending() const { return pending_.size(); }

  private:
    struct Pending {
        RecordedMove record;
        MovedPath rows;
    };
    DbState& db_;
    std::vector<Pending> pending_;
};

// One move with its rows carried at once (a group of one).
MoveOutcome move_with_journal(DbState& db, const std::string& from, const std::string& to);

// At start-up, before any command: each move the journal still holds is settled by what the
// disk holds. What a cut-short step left (a temporary copy, a source beside its complete copy)
// is removed, then the rows follow the file to where it is; where they cannot, the file goes
// back to its rows. Afterwards the journal is empty.
void settle_move_journal(DbState& db);

}  // namespace tavro
