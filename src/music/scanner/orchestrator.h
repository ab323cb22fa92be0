#pragma once
// Scans that span several folders: the whole library, folder by folder.
#include <vector>

#include "database/database.h"
#include "music/library_song.h"

namespace tavro {

class App;

// Every library folder in turn (a folder's failure is passed over), then the whole library.
LibrarySongList scan_library(App& app, DbState& db);

}  // namespace tavro
