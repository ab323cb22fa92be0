/*
 * Answers how many songs lie under a folder and which path comes first. Both queries share one
 * path condition and one binder, and turn a database failure into an empty answer.
 */
#include "database/folder_queries.h"

#include "base/paths.h"

namespace tavro {

namespace {

// Fills ?1 to ?3 in the order both queries expect: the folder itself, then the lower bound, which
// is included, and the upper bound, which is not. Comparing ranges instead of using LIKE keeps the
// match case-sensitive and lets the unique index on path serve it.
void bind_subtree(sql::Statement& st, const std::string& folder) {
    const auto subtree = folder_subtree(normalize_path(folder));
    st.bind(1, std::string_view(subtree.folder))
        .bind(2, std::string_view(subtree.lower))
        .bind(3, std::string_view(subtree.upper));
}

}  // namespace

std::uint64_t folder_song_count(sql::Connection& conn, const std::string& folder) {
    try {
        auto st = conn.prepare(
            "SELECT COUNT(*) FROM songs\n"
            "WHERE path = ?1 OR (path >= ?2 AND path < ?3)");
        bind_subtree(st, folder);
        if (!st.step()) return 0;
        auto n = st.int64(0);
        return n < 0 ? 0 : static_cast<std::uint64_t>(n);
    } catch (const sql::SqliteError&) {
        return 0;
    }
}

std::optional<std::string> folder_first_song_path(sql::Connection& conn,
                                                  const std::string& folder) {
    try {
        auto st = conn.prepare(
            "SELECT path FROM songs\n"
            "WHERE path = ?1 OR (path >= ?2 AND path < ?3)\n"
            "ORDER BY path ASC\n"
            "LIMIT 1");
        bind_subtree(st, folder);
        if (!st.step()) return std::nullopt;
        return st.read_text(0);
    } catch (const sql::SqliteError&) {
        return std::nullopt;
    } catch (const sql::RowError&) {
        return std::nullopt;
    }
}

}  // namespace tavro
