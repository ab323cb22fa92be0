#include "toolbox/rename_apply.h"

#include <optional>
#include <string>

#include "base/paths.h"
#include "music/files/no_replace_move.h"
#include "music/files/path_join.h"
#include "music/files/song_paths.h"
#include "toolbox/rename_names.h"

namespace tavro {

namespace {

// The folder holding the path; none for the empty text and the root.
std::optional<std::string_view> parent_folder(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (path.empty()) return std::nullopt;
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::string_view();
    return path.substr(0, slash == 0 ? 1 : slash);
}

struct Renamed {
    std::string from;
    std::string to;
    MovedPath stored;
    bool kept = true;  // false once renamed back
};

void report(const RenameFailureSink& sink, std::string_view from, std::string_view to) {
    sink("Failed to rename " + quoted_path(from) + " to " + quoted_path(to) + "\n");
}

// The stored paths of every renamed file, in one transaction. When that fails, each file is
// tried on its own, so that only those whose rows cannot follow are left out. Answers which
// files' paths could not be updated.
std::vector<bool> update_stored_paths(DbState& db, const std::vector<Renamed>& done) {
    std::vector<MovedPath> pairs;
    pairs.reserve(done.size());
    for (const auto& r : done) pairs.push_back(r.stored);
    std::vector<bool> failed(done.size(), false);
    try {
        db.with([&](sql::Connection& c) {
            try {
                update_song_paths(c, pairs);
                return;
            } catch (const CommandError&) {
            }
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                try {
                    update_song_paths(c, {pairs[i]});
                } catch (const CommandError&) {
                    failed[i] = true;
                }
            }
        });
    } catch (const CommandError&) {  // a poisoned lock: nothing could follow
        failed.assign(done.size(), true);
    }
    return failed;
}

}  // namespace

std::uint32_t apply_rename(DbState& db, const std::vector<RenameOperation>& operations,
                           const RenameFailureSink& report_failure) {
    std::vector<Renamed> done;
    for (const auto& op : operations) {
        auto folder = parent_folder(op.original_path);
        if (!folder) continue;
        std::string target = join_path(*folder, op.new_name);
        if (!is_plain_file_name(op.new_name)) {
            report(report_failure, op.original_path, target);
            continue;
        }
        std::string old_stored = normalize_path(op.original_path);
        if (rename_no_replace(op.original_path, target)) {
            report(report_failure, op.original_path, target);
            continue;
        }
        std::string new_stored = normalize_path(target);
        done.push_back({op.original_path, target, {std::move(old_stored), std::move(new_stored)}});
    }
    if (done.empty()) return 0;

    // A file whose rows cannot follow goes back to its old name, newest first; the library
    // then still matches the disk. One that cannot go back keeps its new name and counts.
    const std::vector<bool> failed = update_stored_paths(db, done);
    std::uint32_t count = static_cast<std::uint32_t>(done.size());
    for (std::size_t i = done.size(); i-- > 0;) {
        if (!failed[i] || rename_no_replace(done[i].to, done[i].from)) continue;
        done[i].kept = false;
        --count;
    }
    for (const auto& r : done) {
        if (!r.kept) report(report_failure, r.from, r.to);
    }
    return count;
}

}  // namespace tavro
