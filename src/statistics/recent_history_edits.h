#pragma once
// Maintaining the recent-history list: importing the front end's own list, removing songs
// from it and clearing it. Only 'recent' rows change; the listens stay.
#include <string>
#include <vector>

#include "database/database.h"
#include "host/command_records.h"

namespace tavro {

// One 'recent' row per distinct library song, at its latest time, in one transaction. Paths
// are compared in normal form, so differently written paths of one file count once. An empty
// list answers at once, without the lock.
void import_recent_history(DbState& db, const std::vector<RecentHistoryImportEntry>& entries);

// Deletes the 'recent' rows of the songs, in one transaction. An empty list answers at once,
// without the lock.
void remove_from_recent_history(DbState& db, const std::vector<std::string>& song_paths);

// Deletes every 'recent' row with one statement.
void clear_recent_history(DbState& db);

}  // namespace tavro
