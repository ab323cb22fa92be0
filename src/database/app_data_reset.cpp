/*
 * Empties the library tables in the database and deletes the cover folder on disk as two
 * independent steps, so a full reset has to call both.
 */
#include "database/app_data_reset.h"

#include <system_error>

#include <fmt/format.h>

#include "base/errors.h"
#include "base/os_error.h"

namespace tavro {

void clear_library_tables(sql::Connection& conn) {
    {
        sql::Transaction tx(conn);
        // song_artists goes before the artists and songs it references.
        conn.exec(
            "DELETE FROM play_history; DELETE FROM song_artists; DELETE FROM artists; "
            "DELETE FROM songs; DELETE FROM library_folders; DELETE FROM sidebar_folders;");
        tx.commit();
    }
    // VACUUM cannot run inside a transaction, so the scope above ends first.
    conn.exec("PRAGMA wal_checkpoint(TRUNCATE); VACUUM;");
}

void remove_covers_folder(const std::filesystem::path& data_dir) {
    const auto covers = data_dir / "covers";
    std::error_code ec;
    if (!std::filesystem::exists(covers, ec)) return;
    // remove_all does not follow a link: a linked covers folder loses only the link.
    std::filesystem::remove_all(covers, ec);
    if (ec) throw CommandError(os_error_text(ec));
}

}  // namespace tavro
