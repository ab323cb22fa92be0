#pragma once
// The library folders: the set of folders whose songs make up the library.
#include <cstdint>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

struct LibraryFolderEntry {
    std::string path;
    std::uint64_t song_count = 0;

    void write_json(JsonWriter& w) const {
        w.begin_object().field("path", path).field("song_count", song_count).end_object();
    }
};

// The current time as whole Unix seconds in decimal text; throws before the epoch.
std::string unix_seconds_text_now();

// Inserts the folder, or refreshes its added_at when it is already listed.
void add_library_folder_row(sql::Connection& conn, const std::string& folder);

// Newest first, folders without added_at last; song_count counts every song at or below.
std::vector<LibraryFolderEntry> list_library_folders(sql::Connection& conn);

// The removal transaction: the folder row, every song at or below it that no remaining folder
// covers (their credits go by cascade), then the artists left without credits. Returns the
// deleted song paths; on failure nothing is changed.
std::vector<std::string> remove_library_folder_rows(sql::Connection& conn,
                                                    const std::string& folder);

}  // namespace tavro
