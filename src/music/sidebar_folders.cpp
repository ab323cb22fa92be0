/*
 * Keeps the sidebar's folder list in its own table, one statement per operation, with the time of
 * adding as the sort key of the listing.
 */
#include "music/sidebar_folders.h"

#include "music/library_folders.h"
#include "music/utils.h"

namespace tavro {

void add_sidebar_folder_row(sql::Connection& conn, const std::string& folder) {
    const std::string now = unix_seconds_text_now();
    // A conflicting row is replaced along with its added_at, so a folder added again moves to the
    // front.
    auto st =
        conn.prepare("INSERT OR REPLACE INTO sidebar_folders (path, added_at) VALUES (?1, ?2)");
    st.bind(1, std::string_view(folder)).bind(2, std::string_view(now));
    st.run();
}

void remove_sidebar_folder_row(sql::Connection& conn, const std::string& folder) {
    auto st = conn.prepare("DELETE FROM sidebar_folders WHERE path = ?1");
    st.bind(1, std::string_view(folder));
    st.run();
}

std::vector<SidebarFolderEntry> list_sidebar_folders(sql::Connection& conn) {
    auto st = conn.prepare("SELECT path FROM sidebar_folders ORDER BY added_at DESC");
    return sql::read_rows(st, [](const sql::Statement& s) {
        auto path = s.read_text_required(0);
        // The name is taken before path is moved into the entry.
        auto name = path_file_name_string(path);
        return SidebarFolderEntry{std::move(path), std::move(name)};
    });
}

}  // namespace tavro
