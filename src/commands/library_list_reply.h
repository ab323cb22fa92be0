#pragma once
// The reply of the library's whole song list, with the version it was read at.
#include <filesystem>
#include <string>

#include "database/database.h"
#include "host/invocation.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

// The list as it stands, or Reply::same_as when the caller holds the list of this version
// (no list is read then). The caller holds the database lock; the list is encoded after it.
Reply library_song_list_reply(sql::Connection& conn, const std::string& held_version);

// The same answer, with the shared connection locked only to read the version and to begin
// a snapshot of that same state on a reader of <data folder>/library.db; the list is read
// from the snapshot after the lock is let go, so the commands behind it need not wait.
Reply library_song_list_reply(DbState& db, const std::filesystem::path& data_dir,
                              const std::string& held_version);

}  // namespace tavro
