#include "music/files/song_moves.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include <fmt/format.h>

#include "base/errors.h"
#include "base/os_error.h"
#include "base/paths.h"
#include "music/files/no_replace_move.h"
#include "music/files/path_join.h"

namespace tavro {

namespace {

constexpr const char* kTargetExists = "Target file already exists";

// One file moved on disk: the names used for the move (and for a move back) and the stored
// forms of its two paths.
struct DiskMove {
    std::string from;
    std::string to;
    MovedPath stored;
};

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

// Moves one file; throws CommandError with the move's own texts.
DiskMove move_one(const std::string& from, const std::string& to) {
    std::string old_stored = normalize_path(from);
    auto ec = move_no_replace(from, to);
    if (ec.value() == EEXIST) throw CommandError(kTargetExists);
    if (ec) throw CommandError(os_error_text(ec));
    return {from, to, {std::move(old_stored), normalize_path(to)}};
}

// Moves the files back, newest first; the text names those that stayed at their new place.
std::string move_back(const std::vector<DiskMove>& moves) {
    std::string stayed;
    for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
        if (auto ec = move_no_replace(it->to, it->from)) {
            stayed +=
                fmt::format("{}'{}' ({})", stayed.empty() ? "" : ", ", it->to, os_error_text(ec));
        }
    }
    return stayed.empty() ? stayed : "; not moved back: " + stayed;
}

enum class SyncFailure { None, Lock, Update };

struct SyncResult {
    SyncFailure failure = SyncFailure::None;
    std::string message;
};

// The database step of every move, undone on disk when it fails.
SyncResult sync_stored_paths(DbState& db, const std::vector<DiskMove>& moves) {
    std::vector<MovedPath> pairs;
    pairs.reserve(moves.size());
    for (const auto& m : moves) pairs.push_back(m.stored);
    SyncResult result;
    try {
        db.with([&](sql::Connection& c) { update_song_paths(c, pairs); });
        return result;
    } catch (const PoisonedLock& e) {
        result = {SyncFailure::Lock, e.what()};
    } catch (const CommandError& e) {
        result = {SyncFailure::Update, e.what()};
    }
    result.message += move_back(moves);
    return result;
}

void sync_or_throw(DbState& db, const std::vector<DiskMove>& moves) {
    auto result = sync_stored_paths(db, moves);
    if (result.failure != SyncFailure::None) throw CommandError(result.message);
}

[[noreturn]] void throw_file_op_error(std::string code, std::string message) {
    FileOpError error{std::move(code), std::move(message)};
    std::string text = error.message;
    throw CommandErrorValue(to_json_text(error), std::move(text));
}

}  // namespace

void move_music_file(DbState& db, const std::string& old_path, const std::string& new_path) {
    if (!exists_following_links(old_path)) throw CommandError("源文件不存在");
    if (exists_itself(new_path) && !names_source_itself(old_path, new_path)) {
        throw CommandError(kTargetExists);
    }
    auto parent = std::filesystem::path(new_path).parent_path();
    if (!parent.empty() && !exists_following_links(parent.string())) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec) throw CommandError(os_error_text(ec));
    }
    sync_or_throw(db, {move_one(old_path, new_path)});
}

void move_file_to_folder(DbState& db, const std::string& source_path,
                         const std::string& target_folder) {
    auto name = path_last_component(source_path);
    if (!name) throw CommandError("Invalid source filename");
    const std::string target = join_path(target_folder, *name);
    if (exists_itself(target)) throw CommandError(kTargetExists);
    sync_or_throw(db, {move_one(source_path, target)});
}

BatchMoveResult batch_move_music_files(DbState& db, const std::vector<std::string>& paths,
                                       const std::string& target_folder) {
    if (target_folder.find('\0') != std::string::npos || !is_folder(target_folder)) {
        throw_file_op_error("TARGET_NOT_FOUND", "目标文件夹不存在");
    }
    std::vector<DiskMove> moves;
    for (const auto& path : paths) {
        if (path.find('\0') != std::string::npos) continue;
        auto name = path_last_component(path);
        if (!name) continue;
        try {
            moves.push_back(move_one(path, join_path(target_folder, *name)));
        } catch (const CommandError&) {
            // An entry that cannot move is left where it is, unreported.
        }
    }
    BatchMoveResult result;
    if (moves.empty()) return result;
    auto sync = sync_stored_paths(db, moves);
    if (sync.failure == SyncFailure::Lock) throw_file_op_error("DB_LOCK_FAILED", sync.message);
    if (sync.failure == SyncFailure::Update) throw_file_op_error("DB_SYNC_FAILED", sync.message);
    result.moved_paths.reserve(moves.size());
    for (auto& m : moves) result.moved_paths.push_back(std::move(m.stored));
    return result;
}

}  // namespace tavro
