#pragma once
// The work of the two cover commands around their picture jobs: the permit and the
// thumbnail path recorded in the song's row.
#include <functional>
#include <optional>
#include <string>

#include "database/database.h"
#include "host/runtime.h"

namespace tavro {

using CoverWork = std::function<std::optional<std::string>()>;

// Holds one permit while `work` runs and `after` (given a non-empty path) records it;
// answers the path, or "" for none.
std::string run_cover_job(Semaphore& semaphore, const CoverWork& work,
                          const std::function<void(const std::string&)>& after = {});

// UPDATE songs SET cover_thumb_path; a poisoned lock or a failed statement changes nothing.
void record_thumbnail_path(DbState& db, const std::string& thumb_path,
                           const std::string& song_path);

}  // namespace tavro
