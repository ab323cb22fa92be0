#include "statistics/recent_history_edits.h"

#include <unordered_map>

#include "base/path_normalizer.h"
#include "statistics/record_listen.h"

namespace tavro {

void import_recent_history(DbState& db, const std::vector<RecentHistoryImportEntry>& entries) {
    if (entries.empty()) return;
    // Each distinct normal form keeps its latest time; a later equal time changes nothing.
    PathNormalizer normalizer;
    std::vector<RecentHistoryImportEntry> latest;
    std::unordered_map<std::string, std::size_t> index;
    for (const auto& e : entries) {
        auto path = normalizer.normalize(e.song_path);
        if (path.empty()) continue;
        auto [it, fresh] = index.emplace(path, latest.size());
        if (fresh) {
            latest.push_back({std::move(path), e.played_at});
        } else if (e.played_at > latest[it->second].played_at) {
            latest[it->second].played_at = e.played_at;
        }
    }
    db.with([&](sql::Connection& c) {
        sql::Transaction tx(c);
        for (const auto& e : latest) insert_history_event(c, e.song_path, e.played_at);
        tx.commit();
    });
}

void remove_from_recent_history(DbState& db, const std::vector<std::string>& song_paths) {
    if (song_paths.empty()) return;
    PathNormalizer normalizer;
    std::vector<std::string> normalized;
    normalized.reserve(song_paths.size());
    for (const auto& p : song_paths) {
        auto path = normalizer.normalize(p);
        if (!path.empty()) normalized.push_back(std::move(path));
    }
    db.with([&](sql::Connection& c) {
        sql::Transaction tx(c);
        {
            // The unary plus keeps the planner off the (event, played_at) index, where 'recent'
            // matches half the table, and on the song_path index: same rows, found directly.
            auto st =
                c.prepare("DELETE FROM play_history WHERE +event = 'recent' AND song_path = ?1");
            for (const auto& path : normalized) {
                st.reset();
                st.bind(1, path);
                st.run();
            }
        }
        tx.commit();
    });
}

void clear_recent_history(DbState& db) {
    db.with([](sql::Connection& c) { c.exec("DELETE FROM play_history WHERE event = 'recent'"); });
}

}  // namespace tavro
