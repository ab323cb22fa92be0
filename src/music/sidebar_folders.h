#pragma once
// The folders pinned in the sidebar, a list kept apart from the library folders.
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

struct SidebarFolderEntry {
    std::string path;
    std::string name;

    void write_json(JsonWriter& w) const {
        w.begin_object().field("path", path).field("name", name).end_object();
    }
};

void add_sidebar_folder_row(sql::Connection& conn, const std::string& folder);
void remove_sidebar_folder_row(sql::Connection& conn, const std::string& folder);
// Newest first.
std::vector<SidebarFolderEntry> list_sidebar_folders(sql::Connection& conn);

}  // namespace tavro
