#include "music/scanner/orchestrator.h"

#include "base/errors.h"
#include "music/scanner/scan_core.h"

namespace tavro {

void scan_library_folders(App& app, DbState& db) {
    auto folders = db.with([](sql::Connection& c) {
        auto st = c.prepare("SELECT path FROM library_folders");
        return sql::read_text_rows(st);
    });
    const std::uint64_t total = folders.size();
    for (std::uint64_t i = 0; i < total; ++i) {
        try {
            sync_folder_songs(&app, folders[i], db, i + 1, total);
        } catch (const CommandError&) {
            // The scan has reported its own failure to the windows.
        }
    }
}

}  // namespace tavro
