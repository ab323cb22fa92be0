/*
 * Filters and sorts lists of song paths against the library and answers paths only. Each view
 * prepares its query and normalises its paths before the lock is taken, then passes a test to
 * sorted_view, which loads the rows, drops unknown or rejected songs and sorts the rest. The
 * recent view removes repeated paths first, while the favourite view passes them on and adds an
 * artist or album filter.
 */
#include "statistics/song_path_views.h"

#include <algorithm>
#include <unordered_set>

#include "base/key_order_reads.h"
#include "base/path_normalizer.h"
#include "music/library_catalogs.h"
#include "statistics/song_view.h"
#include "support/icu/unicode_text.h"

namespace tavro {

namespace {

enum class DetailFilter { None, Artist, Album };

struct PreparedDetailFilter {
    DetailFilter kind = DetailFilter::None;
    std::string value;
};

PreparedDetailFilter prepare_detail_filter(const std::optional<std::string>& type,
                                           const std::optional<std::string>& value) {
    // Half a filter counts as no filter, as do blank parts and unknown types, so the view then
    // shows all songs. The type is matched without regard to case or outer blanks, so " Album "
    // works. The value is only trimmed, because it is compared exactly later.
    if (!type || !value) return {};
    auto t = unicode_lower(trim_unicode_whitespace_view(*type));
    auto v = trim_unicode_whitespace(*value);
    if (t.empty() || v.empty()) return {};
    if (t == "artist") return {DetailFilter::Artist, std::move(v)};
    if (t == "album") return {DetailFilter::Album, std::move(v)};
    return {};
}

bool passes_detail_filter(const SongViewRow& row, const PreparedDetailFilter& filter) {
    switch (filter.kind) {
        case DetailFilter::None:
            return true;
        case DetailFilter::Album:
            // The value to match is the grouping key that the album catalog gives its entries, not
            // the album's title. Both sides must build it with the same function and fields.
            return album_catalog_key(row.album_key, row.album, row.album_artist, row.artist) ==
                   filter.value;
        case DetailFilter::Artist: {
            // One matching credit is enough, so a song by several artists appears under each of
            // them.
            auto names = artist_name_list(row);
            return std::find(names.begin(), names.end(), filter.value) != names.end();
        }
    }
    return true;
}

// Reads the paths' rows under the lock, keeps those that `keep` accepts, and answers their
// paths in the mode's order (stable, so ties keep the order of `paths`).
template <class Keep>
std::vector<std::string> sorted_view(DbState& db, const std::vector<std::string>& paths,
                                     SongPathSortMode mode, Keep&& keep) {
    return db.with([&](sql::Connection& c) {
        // One read transaction for all the lookups: the lock is held throughout anyway, and
        // each lookup no longer takes and drops the file's read lock.
        sql::Transaction reading(c);
        SongViewRowLoader loader(c);
        auto rows = read_in_key_order<std::optional<SongViewRow>>(
            paths, [&](const std::string& path) { return loader.load_song_view_row(path); });
        reading.commit();
        std::vector<std::string> kept;
        std::vector<SongSortKey> keys;
        for (auto& row : rows) {
            // A path without a library song has no row and is dropped before the filter looks at
            // it.
            if (!row || !keep(*row)) continue;
            // The key must be built before the next line moves the path out of the row. Both
            // vectors grow together, so keys[i] belongs to kept[i].
            keys.push_back(song_sort_key(mode, *row));
            kept.push_back(std::move(row->path));
        }
        // Positions are sorted instead of paths, because the comparison reads the keys, which must
        // stay paired with their paths.
        std::vector<std::size_t> order(kept.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return song_path_sort_less(mode, keys[a], keys[b]);
        });
        std::vector<std::string> out;
        out.reserve(kept.size());
        for (auto i : order) out.push_back(std::move(kept[i]));
        return out;
    });
}

}  // namespace

std::vector<std::string> get_recent_song_paths_view(
    DbState& db, const std::vector<RecentHistoryImportEntry>& recent_entries,
    const SongPathViewQuery& view) {
    if (recent_entries.empty()) return {};
    const auto query = prepare_song_query(view.query);
    PathNormalizer normalizer;
    std::unordered_set<std::string> seen;
    std::vector<std::string> distinct;
    for (const auto& e : recent_entries) {
        auto path = normalizer.normalize(e.song_path);
        // The first mention of a path wins, which keeps the list's order for ties in the sort. The
        // set takes a copy, since the path itself is moved on below.
        if (path.empty() || !seen.insert(path).second) continue;
        distinct.push_back(std::move(path));
    }
    return sorted_view(db, distinct, view.sort_mode, [&](const SongViewRow& row) {
        // Without a prepared query every library song passes.
        return !query || song_matches_query(row, *query);
    });
}

std::vector<std::string> get_favorite_song_paths_view(
    DbState& db, const std::vector<std::string>& favorite_paths, const SongPathViewQuery& view,
    const std::optional<std::string>& detail_filter_type,
    const std::optional<std::string>& detail_filter_value) {
    if (favorite_paths.empty()) return {};
    const auto query = prepare_song_query(view.query);
    const auto filter = prepare_detail_filter(detail_filter_type, detail_filter_value);
    PathNormalizer normalizer;
    std::vector<std::string> paths;
    paths.reserve(favorite_paths.size());
    for (const auto& p : favorite_paths) {
        auto path = normalizer.normalize(p);
        if (!path.empty()) paths.push_back(std::move(path));
    }
    return sorted_view(db, paths, view.sort_mode, [&](const SongViewRow& row) {
        // The detail filter and the query must both accept a song, and the query is not tried on a
        // song that the filter rejects.
        return passes_detail_filter(row, filter) && (!query || song_matches_query(row, *query));
    });
}

}  // namespace tavro
