/*
 * Filters paths given to the program and queues them in the application's state until they are
 * taken. Both steps keep the order of arrival and drop repeats, the first within one argument
 * list, the second also against what is already waiting.
 */
#include "host/open_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <unordered_set>

#include "base/paths.h"
#include "base/regular_file.h"
#include "host/app.h"
#include "support/icu/unicode_text.h"

namespace tavro {

std::vector<std::string> collect_open_paths(const std::vector<std::string>& args) {
    std::vector<std::string> kept;
    std::unordered_set<std::string> seen;
    for (const auto& arg : args) {
        std::string trimmed = trim_unicode_whitespace(arg);
        if (trimmed.empty() || has_nul_byte(trimmed)) continue;
        // Normalised before the lookups, so two spellings of one path count once.
        std::string normal = normalize_path(trimmed);
        struct stat st;
        // stat() follows links: a dangling link is dropped, a directory is kept.
        if (::stat(normal.c_str(), &st) != 0) continue;
        // The set takes a copy, which leaves `normal` free to be moved below.
        if (!seen.insert(normal).second) continue;
        kept.push_back(std::move(normal));
    }
    return kept;
}

void push_pending_open_paths(App& app, const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    auto pending = app.state().try_get<PendingOpenPaths>();
    // Without registered state the paths are dropped.
    if (!pending) return;
    try {
        pending->paths.with([&](std::vector<std::string>& queue) {
            std::unordered_set<std::string> queued(queue.begin(), queue.end());
            for (const auto& p : paths) {
                if (queued.insert(p).second) queue.push_back(p);
            }
        });
    } catch (const PoisonedLock&) {
        // A poisoned queue drops the paths.
    }
}

std::optional<std::string> current_executable_path() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return p.string();
}

}  // namespace tavro
