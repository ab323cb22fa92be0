/*
 * Runs cover work under a semaphore and records a thumbnail's path in the database.
 */
#include "music/covers_jobs.h"

namespace tavro {

std::string run_cover_job(Semaphore& semaphore, const CoverWork& work,
                          const std::function<void(const std::string&)>& after) {
    // The permit is held through after as well, so the follow-up also counts towards the limit. No
    // cover is answered as an empty text, and after is then skipped.
    auto permit = semaphore.acquire();
    std::optional<std::string> path = work();
    if (path && !path->empty() && after) after(*path);
    permit.release();
    return path.value_or(std::string());
}

void record_thumbnail_path(DbState& db, const std::string& thumb_path,
                           const std::string& song_path) {
    try {
        db.with([&](sql::Connection& c) {
            c.prepare("UPDATE songs SET cover_thumb_path = ?1 WHERE path = ?2")
                .bind(1, std::string_view(thumb_path))
                .bind(2, std::string_view(song_path))
                .run();
        });
    } catch (const CommandError&) {
        // The path is answered all the same.
    }
}

}  // namespace tavro
