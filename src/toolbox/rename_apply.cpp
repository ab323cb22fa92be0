/*
 * Renames files on disk first and lets their stored paths follow in batches. Each operation is
 * checked, moved through the group and put on a waiting list; a carry then settles the batch,
 * counting the files that keep their new name and reporting the rest. A failed operation does not
 * stop those after it.
 */
#include "toolbox/rename_apply.h"

#include <sys/stat.h>

#include <optional>
#include <string>

#include "base/paths.h"
#include "music/files/journaled_move.h"
#include "music/files/path_join.h"
#include "toolbox/rename_names.h"

namespace tavro {

namespace {

// The folder holding the path; none for the empty text and the root.
std::optional<std::string_view> parent_folder(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (path.empty()) return std::nullopt;
    const auto slash = path.rfind('/');
    // A bare "a.mp3" gives an empty folder, which is not the same as none: the caller goes on with
    // it. "/a.mp3" gives "/" and "/music/a.mp3" gives "/music".
    if (slash == std::string_view::npos) return std::string_view();
    return path.substr(0, slash == 0 ? 1 : slash);
}

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void report(const RenameFailureSink& sink, std::string_view from, std::string_view to) {
    sink("Failed to rename " + quoted_path(from) + " to " + quoted_path(to) + "\n");
}

}  // namespace

std::uint32_t apply_rename(DbState& db, const std::vector<RenameOperation>& operations,
                           const RenameFailureSink& report_failure) {
    constexpr std::size_t kRenamesPerCarry = 64;
    std::uint32_t count = 0;
    MoveGroup group(db);
    struct Renamed {
        // Points into the caller's operations, which stay unchanged for the whole call.
        const std::string* from;
        std::string to;
    };
    std::vector<Renamed> waiting;  // renamed on disk, their rows waiting for the next carry
    auto carry = [&] {
        auto outcomes = group.carry();
        // Outcome i belongs to waiting[i], so a file joins the list only after its move succeeded,
        // in the same order.
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            // A file whose rows cannot follow goes back to its old name; one that cannot go
            // back keeps its new name and counts.
            const auto& out = outcomes[i];
            if (out.kind == MoveOutcome::Kind::Moved || !out.stayed.empty()) {
                ++count;
            } else {
                report(report_failure, *waiting[i].from, waiting[i].to);
            }
        }
        waiting.clear();
    };
    for (const auto& op : operations) {
        auto folder = parent_folder(op.original_path);
        if (!folder) continue;
        // Built before the checks because the failure line names it too.
        std::string target = join_path(*folder, op.new_name);
        if (!is_plain_file_name(op.new_name) || file_name_fault(op.new_name) != NameFault::None ||
            !is_regular_file(op.original_path)) {
            report(report_failure, op.original_path, target);
            continue;
        }
        if (group.move(op.original_path, target).kind != MoveOutcome::Kind::Moved) {
            report(report_failure, op.original_path, target);
            continue;
        }
        waiting.push_back({&op.original_path, std::move(target)});
        if (group.pending() >= kRenamesPerCarry) carry();
    }
    // Settles the last batch, which may hold fewer than 64 files.
    carry();
    return count;
}

}  // namespace tavro
