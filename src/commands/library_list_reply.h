#pragma once
// The reply of the library's whole song list, with the version it was read at.
#include <string>

#include "host/invocation.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

// The list as it stands, or Reply::same_as when the caller holds the list of this version
// (no list is read then). The caller holds the database lock; the list is encoded after it.
Reply library_song_list_reply(sql::Connection& conn, const std::string& held_version);

}  // namespace tavro
