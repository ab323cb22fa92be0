/*
 * Groups songs from lists kept outside the database into albums, artists and playlists. The album
 * and artist catalogs go through fold_catalog_songs, which normalises the paths, reads the
 * matching rows in one transaction and hands them to a visitor in input order. The visitor fills a
 * vector plus a map from grouping key to vector index, and the finishing step sorts that vector.
 * Input order decides which song opens a group, and the stable sorts keep it among ties. The
 * playlist catalog works from its two input lists alone.
 */
#include "statistics/recent_favorite_catalogs.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "base/key_order_reads.h"
#include "base/path_normalizer.h"
#include "music/library_song.h"
#include "statistics/song_view.h"
#include "statistics/stat_tables.h"
#include "support/icu/unicode_text.h"

namespace tavro {

namespace {

constexpr const char* kUnknown = "Unknown";

// White space by Unicode rules counts as blank, so a tag of nothing but spaces takes the same
// fallback as an empty one.
bool is_blank(std::string_view text) {
    return trim_unicode_whitespace_view(text).empty();
}

// Stops at the largest value; wrapping to 0 would sort the biggest group last.
void add_one(std::uint32_t& count) {
    if (count < std::numeric_limits<std::uint32_t>::max()) ++count;
}

// NULL and the empty string read alike, so the fallbacks further on need only one test.
std::string text_or_empty(const sql::Statement& st, int col, const char* name) {
    return read_text_or_null_column(st, col, name).value_or("");
}

// Gives one output per input, even when the normal form is empty. Dropping one here would shift
// the indexes that fold_catalog_songs passes to its visitor.
std::vector<std::string> normalize_all(const std::vector<std::string>& paths) {
    PathNormalizer normalizer;
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (const auto& p : paths) out.push_back(normalizer.normalize(p));
    return out;
}

// Keeps order and length, because the recent albums use the index to find the play time again.
std::vector<std::string> song_paths_of(const std::vector<RecentHistoryImportEntry>& entries) {
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const auto& e : entries) out.push_back(e.song_path);
    return out;
}

// Calls visit(index, row) for each input path that is a library song, in input order, under
// the lock, then finish(); the result of finish() is the command's answer.
template <class Visit, class Finish>
auto fold_catalog_songs(DbState& db, const std::vector<std::string>& paths, Visit&& visit,
                        Finish&& finish) {
    // Done before the lock is taken, so it is not held during this work.
    const auto normalized = normalize_all(paths);
    return db.with([&](sql::Connection& c) {
        // One read transaction for all the lookups (see the song-path views).
        sql::Transaction reading(c);
        CatalogSongLookup lookup(c);
        auto rows = read_in_key_order<std::optional<CatalogSongRow>>(
            normalized, [&](const std::string& path) -> std::optional<CatalogSongRow> {
                // An empty normal form names no song and is answered without a query.
                if (path.empty()) return std::nullopt;
                return lookup.find_catalog_song_row(path);
            });
        // The rows are copies by now, so grouping and sorting need no open transaction.
        reading.commit();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // A missing song is skipped, yet i still advances, so it keeps naming the same input
            // entry.
            if (rows[i]) visit(i, *rows[i]);
        }
        return finish();
    });
}

// The album title and artist that a new album entry shows.
std::string album_name(const CatalogSongRow& row) {
    return is_blank(row.album) ? kUnknown : row.album;
}
// With an album artist of two blanks and the artist "Ann", this gives "Ann".
std::string album_artist_name(const CatalogSongRow& row) {
    if (!is_blank(row.album_artist)) return row.album_artist;
    if (!is_blank(row.artist)) return row.artist;
    return kUnknown;
}
// The key is built from the row's own values, not from the "Unknown" fallbacks that are shown.
std::string album_key_of(const CatalogSongRow& row) {
    return album_catalog_key(row.album_key, row.album, row.album_artist, row.artist);
}

// What the two favourite catalogs sort by, built once per entry: the count and the Unicode
// lower-case form of the text that orders equal counts.
struct CountedText {
    std::uint32_t count = 0;
    std::string lowered;
};

// Favourite artists: more credits first, then the lower-cased names in byte order.
bool count_then_name_less(const CountedText& a, const CountedText& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.lowered < b.lowered;
}

// Favourite albums: the same order over the album's artist; the album's own name takes no part.
bool count_then_artist_less(const CountedText& a, const CountedText& b) {
    return count_then_name_less(a, b);
}

// Stably by `less` over each entry's count and the text that `text` picks.
template <class Entry, class Text, class Less>
void sort_counted(std::vector<Entry>& entries, Text&& text, Less&& less) {
    // Lower-casing once per entry spares doing it in each comparison. Indexes are sorted instead
    // of entries, so that keys and entries stay paired: counts 1, 3, 3 with texts "b", "Z", "a"
    // give the order 2, 1, 0.
    std::vector<CountedText> keys;
    keys.reserve(entries.size());
    for (const auto& e : entries) keys.push_back({e.count, unicode_lower(text(e))});
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return less(keys[a], keys[b]); });
    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    // The order holds each index once, so no entry is moved from twice.
    for (auto i : order) sorted.push_back(std::move(entries[i]));
    entries = std::move(sorted);
}

}  // namespace

// find_catalog_song_row reads these columns by number, so a change to their order must be made in
// both places.
CatalogSongLookup::CatalogSongLookup(sql::Connection& conn)
    : st_(conn.prepare(
          "SELECT path, artist, artist_names, effective_artist_names, album, album_artist, "
          "album_key FROM songs WHERE path = ?1")) {}

std::optional<CatalogSongRow> CatalogSongLookup::find_catalog_song_row(const std::string& path) {
    // The previous lookup may have ended without a row or by an exception. SQLite refuses new
    // bindings on a statement that was stepped and not reset.
    st_.reset();
    st_.bind(1, path);
    if (!st_.step()) return std::nullopt;
    CatalogSongRow row;
    row.path = read_text_column(st_, 0, "path");
    row.artist = text_or_empty(st_, 1, "artist");
    row.artist_names = decode_artist_names_json(read_text_or_null_column(st_, 2, "artist_names"));
    row.effective_artist_names =
        decode_artist_names_json(read_text_or_null_column(st_, 3, "effective_artist_names"));
    row.album = text_or_empty(st_, 4, "album");
    row.album_artist = text_or_empty(st_, 5, "album_artist");
    row.album_key = text_or_empty(st_, 6, "album_key");
    // Ends the finished read now instead of at the next lookup.
    st_.reset();
    return row;
}

std::vector<RecentAlbumCatalogEntry> get_recent_album_catalog(
    DbState& db, const std::vector<RecentHistoryImportEntry>& recent_entries) {
    if (recent_entries.empty()) return {};
    std::vector<RecentAlbumCatalogEntry> albums;
    // Holds positions, not pointers, since a growing vector moves its entries.
    std::unordered_map<std::string, std::size_t> by_key;
    return fold_catalog_songs(
        db, song_paths_of(recent_entries),
        [&](std::size_t i, const CatalogSongRow& row) {
            const auto played_at = recent_entries[i].played_at;
            auto key = album_key_of(row);
            // The map gets a copy of the key because the original is moved into the new entry
            // below. The size before the push is that entry's index.
            auto [it, fresh] = by_key.emplace(key, albums.size());
            if (fresh) {
                albums.push_back(
                    {std::move(key), album_name(row), album_artist_name(row), played_at, row.path});
                return;
            }
            auto& album = albums[it->second];
            // Only a strictly later play replaces the path. For plays of one album at 100, 300 and
            // 300, the second song's path stays. The name and artist remain those of the song that
            // opened the entry.
            if (played_at > album.played_at) {
                album.played_at = played_at;
                album.first_song_path = row.path;
            }
        },
        [&] {
            std::stable_sort(albums.begin(), albums.end(), [](const auto& a, const auto& b) {
                return a.played_at > b.played_at;
            });
            // The vector is captured by reference, so a plain return would copy it.
            return std::move(albums);
        });
}

std::vector<AlbumCatalogEntry> get_favorite_album_catalog(
    DbState& db, const std::vector<std::string>& favorite_paths) {
    if (favorite_paths.empty()) return {};
    std::vector<AlbumCatalogEntry> albums;
    std::unordered_map<std::string, std::size_t> by_key;
    return fold_catalog_songs(
        db, favorite_paths,
        [&](std::size_t, const CatalogSongRow& row) {
            auto key = album_key_of(row);
            auto [it, fresh] = by_key.emplace(key, albums.size());
            if (fresh) {
                // The count starts at 0 because add_one below also counts the song that opens the
                // entry. The path stays that of the album's first song in the list.
                albums.push_back(
                    {std::move(key), album_name(row), 0, album_artist_name(row), row.path});
            }
            add_one(albums[it->second].count);
        },
        [&] {
            sort_counted(
                albums, [](const AlbumCatalogEntry& e) -> const std::string& { return e.artist; },
                count_then_artist_less);
            return std::move(albums);
        });
}

std::vector<ArtistCatalogEntry> get_favorite_artist_catalog(
    DbState& db, const std::vector<std::string>& favorite_paths) {
    if (favorite_paths.empty()) return {};
    std::vector<ArtistCatalogEntry> artists;
    std::unordered_map<std::string, std::size_t> by_name;
    return fold_catalog_songs(
        db, favorite_paths,
        [&](std::size_t, const CatalogSongRow& row) {
            // A song with several credited names adds to the entry of each. Names are grouped by
            // exact text and lower-cased only for sorting, so "Ann" and "ann" are two entries
            // which, at equal counts, keep their order of first appearance.
            for (const auto& credited :
                 artist_name_list(row.effective_artist_names, row.artist_names, row.artist)) {
                // Blank credits share one entry with songs credited to the literal name "Unknown".
                std::string name = is_blank(credited) ? std::string(kUnknown) : credited;
                auto [it, fresh] = by_name.emplace(name, artists.size());
                if (fresh) artists.push_back({std::move(name), 0, row.path});
                add_one(artists[it->second].count);
            }
        },
        [&] {
            sort_counted(
                artists, [](const ArtistCatalogEntry& e) -> const std::string& { return e.name; },
                count_then_name_less);
            return std::move(artists);
        });
}

std::vector<RecentPlaylistCatalogEntry> get_recent_playlist_catalog(
    const std::vector<PlaylistImportItem>& playlists,
    const std::vector<RecentHistoryImportEntry>& recent_entries) {
    if (playlists.empty() || recent_entries.empty()) return {};
    PathNormalizer normalizer;
    // The latest play per normal path, built once so that each playlist song costs one lookup, not
    // a walk through the history.
    std::unordered_map<std::string, std::int64_t> newest;
    for (const auto& e : recent_entries) {
        auto path = normalizer.normalize(e.song_path);
        if (path.empty()) continue;
        auto [it, fresh] = newest.emplace(std::move(path), e.played_at);
        // The history may come in any order: times 5, 9 and 7 leave 9.
        if (!fresh) it->second = std::max(it->second, e.played_at);
    }
    std::vector<RecentPlaylistCatalogEntry> out;
    for (const auto& playlist : playlists) {
        std::int64_t latest = 0;
        for (const auto& p : playlist.song_paths) {
            auto it = newest.find(normalizer.normalize(p));
            if (it != newest.end()) latest = std::max(latest, it->second);
        }
        // Drops playlists without a played song, and those whose plays all lie at time 0 or
        // before. What passes has at least one song, which the call to front() below depends on.
        if (latest <= 0) continue;
        constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
        // The count covers all songs of the playlist, played or not, capped at the 32-bit maximum.
        // The path is its first listed song as written in the playlist, not in normal form.
        out.push_back({playlist.id, playlist.name,
                       static_cast<std::uint32_t>(std::min(playlist.song_paths.size(), kMax)),
                       latest, playlist.song_paths.front()});
    }
    // Playlists with equal times keep the order in which they were passed in.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.played_at > b.played_at; });
    return out;
}

}  // namespace tavro
