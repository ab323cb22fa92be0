#pragma once
// Moving songs (and folders) on disk with their stored paths following them.
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "database/database.h"
#include "music/files/song_paths.h"

namespace tavro {

// The error value of batch_move_music_files: {"code", "message"}.
struct FileOpError {
    std::string code;
    std::string message;

    void write_json(JsonWriter& w) const {
        w.begin_object().field("code", code).field("message", message).end_object();
    }
};

struct BatchMoveResult {
    std::vector<MovedPath> moved_paths;  // in request order, only what moved

    void write_json(JsonWriter& w) const {
        w.begin_object().field("moved_paths", moved_paths).end_object();
    }
};

// Every move below works the same way (move_with_journal): the move is written into the
// journal, the file moves (never replacing another file, copied across file systems), the old
// path normalised while it still exists; then the rows follow in the transaction that strikes
// the move out. When that step fails (a poisoned lock included), the file is moved back; only
// the ones that could not be are named in the error.

// Moves old_path to new_path, creating the missing folders above new_path. Throws CommandError:
// "源文件不存在", "Target file already exists", the OS error text, the poisoned-lock text, or
// the text of update_song_paths.
void move_music_file(DbState& db, const std::string& old_path, const std::string& new_path);

// Moves the file into the folder under its own name. Throws CommandError: "Invalid source
// filename", "Target file already exists", and as move_music_file.
void move_file_to_folder(DbState& db, const std::string& source_path,
                         const std::string& target_folder);

// Moves each path that has a file name into the folder, one after the other, each with its
// rows, so a kill loses none already moved; entries that cannot move (another file of that name
// there, a missing file, a NUL in the path) are skipped. Throws CommandErrorValue holding a
// FileOpError: TARGET_NOT_FOUND (nothing moved), DB_LOCK_FAILED or DB_SYNC_FAILED (the songs
// already moved go back, each with its rows).
BatchMoveResult batch_move_music_files(DbState& db, const std::vector<std::string>& paths,
                                       const std::string& target_folder);

}  // namespace tavro
