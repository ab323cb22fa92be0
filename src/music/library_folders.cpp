/*
 * Stores the library's folders, counts the songs under each, and takes a folder's songs out of the
 * library along with it. Listing runs two reusable statements per folder, one for the range of
 * paths below it and one for the folder's own path. Removal is one transaction whose steps build
 * on each other: the folder row goes first, the remaining folders are read, uncovered songs are
 * deleted, and then unused artists are swept.
 */
#include "music/library_folders.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "music/utils.h"
#include "support/sqlite/text_column.h"

namespace tavro {

std::string unix_seconds_text_now() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // The test uses the unrounded time, because the cast truncates toward zero and half a second
    // before the epoch would pass as 0.
    if (since.count() < 0) throw CommandError("system time is before the Unix epoch");
    return std::to_string(seconds);
}

void add_library_folder_row(sql::Connection& conn, const std::string& folder) {
    const std::string now = unix_seconds_text_now();
    auto st =
        conn.prepare("INSERT OR REPLACE INTO library_folders (path, added_at) VALUES (?1, ?2)");
    st.bind(1, std::string_view(folder)).bind(2, std::string_view(now));
    st.run();
}

std::vector<LibraryFolderEntry> list_library_folders(sql::Connection& conn) {
    std::vector<std::string> folders;
    {
        auto st = conn.prepare("SELECT path FROM library_folders ORDER BY added_at DESC");
        folders = sql::read_text_rows(st);
    }
    // Counted as is_path_under_folder would, over the path index: the paths below a folder form
    // one range in byte order. A path is counted as the song list reads it (valid text), and
    // none is copied.
    auto in_range = conn.prepare("SELECT path FROM songs WHERE path >= ?1 AND path < ?2");
    auto equal = conn.prepare("SELECT path FROM songs WHERE path = ?1");
    // Steps through the rows instead of using COUNT(*), so that a path with unreadable text can be
    // left out; a NULL adds nothing either.
    auto count_of = [](sql::Statement& st) {
        std::uint64_t n = 0;
        while (st.step()) {
            try {
                if (sql::read_text_view(st, 0)) ++n;
            } catch (const sql::RowError&) {
            }
        }
        // SQLite refuses new bindings on a stepped statement until it is reset, and this one is
        // bound again for the next folder.
        st.reset();
        return n;
    };
    std::vector<LibraryFolderEntry> out;
    out.reserve(folders.size());
    for (auto& folder : folders) {
        const auto subtree = folder_subtree(folder);
        in_range.bind(1, std::string_view(subtree.lower)).bind(2, std::string_view(subtree.upper));
        std::uint64_t count = count_of(in_range);
        // When the lower bound is the folder itself, the range has already counted that path,
        // since its lower end is inclusive; asking again would count it twice.
        if (subtree.lower != folder) {
            equal.bind(1, std::string_view(folder));
            count += count_of(equal);
        }
        // The folder text is moved out only here, after its last use in the comparison and the
        // binding.
        out.push_back({std::move(folder), count});
    }
    return out;
}

std::vector<std::string> remove_library_folder_rows(sql::Connection& conn,
                                                    const std::string& folder) {
    sql::Transaction tx(conn);
    {
        // Deleted before the remaining folders are read; otherwise the folder would still cover
        // its own songs and none would be removed.
        auto st = conn.prepare("DELETE FROM library_folders WHERE path = ?1");
        st.bind(1, std::string_view(folder));
        st.run();
    }
    std::vector<std::string> remaining;
    {
        auto st = conn.prepare("SELECT path FROM library_folders");
        // A partial list here would delete songs that a remaining folder covers.
        remaining = sql::read_text_rows_or_throw(st);
    }
    std::vector<std::string> candidates;
    {
        const auto subtree = folder_subtree(folder);
        auto st =
            conn.prepare(fmt::format("SELECT path FROM songs WHERE {}", kFolderSubtreeCondition));
        st.bind(1, std::string_view(subtree.folder))
            .bind(2, std::string_view(subtree.lower))
            .bind(3, std::string_view(subtree.upper));
        candidates = sql::read_text_rows_or_throw(st);
    }
    // When /m goes and /m/live stays, /m/a.mp3 is doomed while /m/live/b.mp3 is kept.
    auto doomed = retain_paths_outside_roots(std::move(candidates), remaining);
    {
        auto st = conn.prepare("DELETE FROM songs WHERE path = ?1");
        for (const auto& path : doomed) {
            try {
                // The statement is reused for every path, so it is reset before each new binding.
                st.reset();
                st.bind(1, std::string_view(path));
                st.run();
            } catch (const sql::SqliteError& e) {
                // Keeps the error code and adds the path, so the caller can tell which deletion
                // stopped the removal.
                throw sql::SqliteError(e.code(),
                                       fmt::format("delete failed for '{}': {}", path, e.what()));
            }
        }
    }
    // Runs after the song deletions, because the credits disappear with the songs and only then
    // are artists left unused. Its failure does not stop the commit.
    try {
        conn.exec(
            "DELETE FROM artists WHERE id NOT IN (SELECT DISTINCT artist_id FROM song_artists)");
    } catch (const sql::SqliteError&) {
        // A failed sweep leaves unused artists behind; the catalogs list only credited ones.
    }
    tx.commit();
    return doomed;
}

}  // namespace tavro
