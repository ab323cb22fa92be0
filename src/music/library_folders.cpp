#include "music/library_folders.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "music/utils.h"

namespace tavro {

std::string unix_seconds_text_now() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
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
    std::vector<std::string> songs;
    {
        auto st = conn.prepare("SELECT path FROM songs");
        songs = sql::read_text_rows(st);
    }
    // Counted in memory as is_path_under_folder would, but over sorted paths: the paths below a
    // folder form one range in byte order.
    std::sort(songs.begin(), songs.end());
    auto count_range = [&](const std::string& lo, const std::string& hi) {
        auto first = std::lower_bound(songs.begin(), songs.end(), lo);
        auto last = std::lower_bound(first, songs.end(), hi);
        return static_cast<std::uint64_t>(last - first);
    };
    std::vector<LibraryFolderEntry> out;
    out.reserve(folders.size());
    for (auto& folder : folders) {
        const auto subtree = folder_subtree(folder);
        std::uint64_t count = count_range(subtree.lower, subtree.upper);
        if (subtree.lower != folder) {
            auto [a, b] = std::equal_range(songs.begin(), songs.end(), folder);
            count += static_cast<std::uint64_t>(b - a);
        }
        out.push_back({std::move(folder), count});
    }
    return out;
}

std::vector<std::string> remove_library_folder_rows(sql::Connection& conn,
                                                    const std::string& folder) {
    sql::Transaction tx(conn);
    {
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
    auto doomed = retain_paths_outside_roots(std::move(candidates), remaining);
    {
        auto st = conn.prepare("DELETE FROM songs WHERE path = ?1");
        for (const auto& path : doomed) {
            try {
                st.reset();
                st.bind(1, std::string_view(path));
                st.run();
            } catch (const sql::SqliteError& e) {
                throw sql::SqliteError(e.code(),
                                       fmt::format("delete failed for '{}': {}", path, e.what()));
            }
        }
    }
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
