#pragma once
// Scans that span several folders: the whole library, folder by folder.
#include "database/database.h"

namespace tavro {

class App;

// Every library folder in turn (a folder's failure is passed over).
void scan_library_folders(App& app, DbState& db);

}  // namespace tavro
