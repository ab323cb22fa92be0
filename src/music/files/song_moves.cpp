/*
 * Moves songs on disk through the journaled move and turns its outcomes into the errors that
 * callers receive. A single move is checked, made and carried at once. A batch makes its moves
 * through a MoveGroup and carries their rows in groups, keeping one list of moves that wait and
 * one of moves already carried. When the database fails in a batch, the carried moves are reversed
 * before the call throws.
 */
#include "music/files/song_moves.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "base/errors.h"
#include "base/os_error.h"
#include "base/paths.h"
#include "music/files/journaled_move.h"
#include "music/files/no_replace_move.h"
#include "music/files/path_join.h"

namespace tavro {

namespace {

constexpr const char* kTargetExists = "Target file already exists";
// A batch carries the rows of this many moves in one transaction.
constexpr std::size_t kMovesPerCarry = 64;

// Follows links, so a link whose target is gone counts as missing here, while exists_itself below
// still finds the link.
bool exists_following_links(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool exists_itself(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool is_folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty list gives an empty suffix, so the error text grows only when some file could not go
// back.
std::string not_moved_back(const std::string& stayed) {
    return stayed.empty() ? stayed : "; not moved back: " + stayed;
}

// Moves one file with its rows; throws CommandError with the move's own texts.
void move_one(DbState& db, const std::string& from, const std::string& to) {
    auto out = move_with_journal(db, from, to);
    switch (out.kind) {
        case MoveOutcome::Kind::Moved:
            return;
        case MoveOutcome::Kind::DiskRefused:
            // The callers' own existence tests run earlier, so a target that appears in between
            // still ends in the same text here.
            if (out.disk_error.value() == EEXIST) throw CommandError(kTargetExists);
            throw CommandError(os_error_text(out.disk_error));
        case MoveOutcome::Kind::NotRecorded:
            throw CommandError(out.text);
        case MoveOutcome::Kind::RowsRefused:
            throw CommandError(out.text + not_moved_back(out.stayed));
    }
}

[[noreturn]] void throw_file_op_error(std::string code, std::string message) {
    FileOpError error{std::move(code), std::move(message)};
    // The message is used twice: inside the JSON value beside its code, and alone as the plain
    // error text.
    std::string text = error.message;
    throw CommandErrorValue(to_json_text(error), std::move(text));
}

// Why a move back did not happen, for the list of files that stayed.
std::string refusal_text(const MoveOutcome& out) {
    if (out.kind == MoveOutcome::Kind::DiskRefused) return os_error_text(out.disk_error);
    return out.text;
}

}  // namespace

void move_music_file(DbState& db, const std::string& old_path, const std::string& new_path) {
    if (!exists_following_links(old_path)) throw CommandError("源文件不存在");
    // An existing target is accepted when it is the source under another spelling, so a case-only
    // rename on a case-insensitive mount gets through.
    if (exists_itself(new_path) && !names_source_itself(old_path, new_path)) {
        throw CommandError(kTargetExists);
    }
    auto parent = std::filesystem::path(new_path).parent_path();
    // The parent is empty for a bare relative name, which needs no folder made.
    if (!parent.empty() && !exists_following_links(parent.string())) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec) throw CommandError(os_error_text(ec));
    }
    move_one(db, old_path, new_path);
}

void move_file_to_folder(DbState& db, const std::string& source_path,
                         const std::string& target_folder) {
    auto name = path_last_component(source_path);
    if (!name) throw CommandError("Invalid source filename");
    const std::string target = join_path(target_folder, *name);
    // The source counts as well: moving a file into the folder it is already in is refused.
    if (exists_itself(target)) throw CommandError(kTargetExists);
    move_one(db, source_path, target);
}

BatchMoveResult batch_move_music_files(DbState& db, const std::vector<std::string>& paths,
                                       const std::string& target_folder) {
    // The NUL test comes first because c_str() would end the path there, and is_folder would then
    // test a shorter path.
    if (target_folder.find('\0') != std::string::npos || !is_folder(target_folder)) {
        throw_file_op_error("TARGET_NOT_FOUND", "目标文件夹不存在");
    }
    struct Done {
        std::string from, to;
    };
    std::vector<Done> carried;  // moved with their rows, in order
    std::vector<Done> moved;    // moved on disk, their rows waiting for the next carry
    BatchMoveResult result;

    // The database failed: the call is refused, so the songs moved before go back too, newest
    // first, each with its rows.
    auto refuse = [&](const MoveOutcome& failed) {
        // Starts from what the failed move itself left behind, then adds each earlier song that
        // cannot return.
        std::string stayed = failed.stayed;
        for (auto it = carried.rbegin(); it != carried.rend(); ++it) {
            // From and to are swapped, and the walk is from the end: after a, b and c were
            // carried, c goes back first and a last. Each return is journaled and carried on its
            // own, so one failure does not stop the others.
            auto back = move_with_journal(db, it->to, it->from);
            if (back.kind == MoveOutcome::Kind::Moved) continue;
            stayed +=
                fmt::format("{}'{}' ({})", stayed.empty() ? "" : ", ", it->to, refusal_text(back));
        }
        // Always throws, so the callers of refuse never continue past it.
        throw_file_op_error(failed.lock_poisoned ? "DB_LOCK_FAILED" : "DB_SYNC_FAILED",
                            failed.text + not_moved_back(stayed));
    };
    MoveGroup group(db);
    // Carries the waiting rows; answers the first refusal, once the others are kept.
    auto carry = [&]() -> std::optional<MoveOutcome> {
        auto outcomes = group.carry();
        std::optional<MoveOutcome> failed;
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            if (outcomes[i].kind == MoveOutcome::Kind::Moved) {
                // Entry i of moved belongs to outcome i, because a move is appended there exactly
                // when the group answered Moved. That is why the list is cleared after each carry.
                carried.push_back(std::move(moved[i]));
            } else if (!failed) {
                failed = std::move(outcomes[i]);
            } else if (!outcomes[i].stayed.empty()) {
                // The first refusal supplies the text and the lock flag; later ones add only the
                // files that stayed.
                failed->stayed += (failed->stayed.empty() ? "" : ", ") + outcomes[i].stayed;
            }
        }
        moved.clear();
        return failed;
    };
    for (const auto& path : paths) {
        if (path.find('\0') != std::string::npos) continue;
        auto name = path_last_component(path);
        if (!name) continue;
        const std::string to = join_path(target_folder, *name);
        auto out = group.move(path, to);
        if (out.kind == MoveOutcome::Kind::Moved) {
            moved.push_back({path, to});
            // Listed before its rows are carried; a later refusal throws, and the list is dropped
            // with the result.
            result.moved_paths.push_back(std::move(out.rows));
            // With 130 successful moves, rows are carried after the 64th and the 128th, and the
            // last two after the loop.
            if (group.pending() >= kMovesPerCarry) {
                if (auto failed = carry()) refuse(*failed);
            }
            continue;
        }
        // An entry that cannot move is left where it is, unreported.
        if (out.kind == MoveOutcome::Kind::DiskRefused) continue;
        // This move was not recorded, but earlier ones may still be waiting. Carrying them first
        // puts them into carried, where refuse finds them and sends them back.
        carry();
        refuse(out);
    }
    if (auto failed = carry()) refuse(*failed);
    return result;
}

}  // namespace tavro
