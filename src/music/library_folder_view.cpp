/*
 * Lists the paths of the songs that lie directly in one folder, filtered by a search text and
 * sorted in memory. SQL narrows the songs to the folder's subtree; the loop then drops deeper
 * songs and those that do not match. Sort entries holding pointers to the kept rows are ordered in
 * their place, and the paths are copied out in that order. The search works on literal substrings,
 * so % and _ are ordinary characters here.
 */
#include "music/library_folder_view.h"

#include <fmt/format.h>
#include <algorithm>

#include "music/library_song.h"
#include "music/utils.h"
#include "support/icu/unicode_text.h"

namespace tavro {

namespace {

// The column numbers follow the SELECT in query_folder_view_song_paths and have to change with it.
// Only the path is required; other missing texts become empty, and a missing or negative added_at
// stays unset.
FolderViewRow read_folder_view_row(const sql::Statement& st) {
    FolderViewRow r;
    r.path = st.read_text_required(0);
    r.title = st.read_text(1).value_or("");
    r.artist = st.read_text(2).value_or("");
    r.artist_names = decode_artist_names_json(st.read_text(3));
    r.effective_artist_names = decode_artist_names_json(st.read_text(4));
    r.album = st.read_text(5).value_or("");
    r.album_artist = st.read_text(6).value_or("");
    if (auto v = st.read_int(7); v && *v >= 0) r.added_at = static_cast<std::uint64_t>(*v);
    return r;
}

std::string display_title(const FolderViewRow& row) {
    // Trimming serves only the test, so a title with outer spaces is returned with them.
    if (!trim_unicode_whitespace(row.title).empty()) return row.title;
    return path_file_name_string(row.path);
}

// A row with its lower-cased sort texts computed once.
struct SortEntry {
    // Points into the caller's vector of rows, which must not grow or be destroyed while entries
    // are in use.
    const FolderViewRow* row;
    std::string key;    // first text key (empty for the time orders)
    std::string title;  // lower-cased display title, the tie-break
    std::uint64_t added_at;
};

// Fills just the texts that sort_less reads for the mode, so the costly lower-casing is not
// repeated in every comparison. A missing added_at counts as 0, the oldest time.
SortEntry make_sort_entry(const FolderViewRow& row, FolderSongSortMode mode) {
    SortEntry e{&row, {}, {}, row.added_at.value_or(0)};
    switch (mode) {
        case FolderSongSortMode::Title:
            e.key = unicode_lower(display_title(row));
            break;
        case FolderSongSortMode::Name:
            e.key = unicode_lower(path_file_name_string(row.path));
            break;
        case FolderSongSortMode::Artist:
            e.key = unicode_lower(row.artist);
            e.title = unicode_lower(display_title(row));
            break;
        case FolderSongSortMode::AddedAt:
        case FolderSongSortMode::AddedAtAsc:
            e.title = unicode_lower(display_title(row));
            break;
    }
    return e;
}

// Texts compare byte by byte, not by number or language: "track 10" comes before "track 2". Equal
// entries give false both ways, as the sort requires.
bool sort_less(const SortEntry& a, const SortEntry& b, FolderSongSortMode mode) {
    switch (mode) {
        case FolderSongSortMode::Title:
        case FolderSongSortMode::Name:
            return a.key < b.key;
        case FolderSongSortMode::Artist:
            if (a.key != b.key) return a.key < b.key;
            return a.title < b.title;
        case FolderSongSortMode::AddedAt:
            // Newest come first, yet equal times still run by ascending title, so the ascending
            // mode is not simply this one reversed.
            if (a.added_at != b.added_at) return a.added_at > b.added_at;
            return a.title < b.title;
        case FolderSongSortMode::AddedAtAsc:
            if (a.added_at != b.added_at) return a.added_at < b.added_at;
            return a.title < b.title;
    }
    return false;
}

}  // namespace

// The first non-empty list is used alone; the lists are not merged. The last resort has one
// element even when the artist is empty.
std::vector<std::string> credited_artist_names(const FolderViewRow& row) {
    if (!row.effective_artist_names.empty()) return row.effective_artist_names;
    if (!row.artist_names.empty()) return row.artist_names;
    return {row.artist};
}

bool folder_row_matches_query(const FolderViewRow& row, std::string_view query) {
    // The query is normalised here, so callers may pass it raw: " ANN " becomes "ann" and matches
    // "Joanna".
    const std::string q = unicode_lower(trim_unicode_whitespace(query));
    if (q.empty()) return true;
    auto contains = [&](std::string_view text) {
        return unicode_lower(text).find(q) != std::string::npos;
    };
    if (contains(path_file_name_string(row.path)) || contains(row.title) || contains(row.artist) ||
        contains(row.album) || contains(row.album_artist)) {
        return true;
    }
    for (const auto& name : credited_artist_names(row)) {
        if (contains(name)) return true;
    }
    return false;
}

std::vector<std::string> query_folder_view_song_paths(sql::Connection& conn,
                                                      const std::string& folder,
                                                      const std::optional<std::string>& query,
                                                      FolderSongSortMode sort_mode) {
    const auto subtree = folder_subtree(folder);
    auto st = conn.prepare(fmt::format(
        "SELECT path, title, artist, artist_names, effective_artist_names, album, album_artist, "
        "added_at FROM songs WHERE {}",
        kFolderSubtreeCondition));
    st.bind(1, std::string_view(subtree.folder))
        .bind(2, std::string_view(subtree.lower))
        .bind(3, std::string_view(subtree.upper));

    std::optional<std::string> q;
    // A query of white space becomes empty, and an empty query matches every row.
    if (query) q = unicode_lower(trim_unicode_whitespace(*query));

    std::vector<FolderViewRow> rows;
    while (st.next_row()) {
        // A row that raises RowError is skipped and the loop goes on; other errors leave the
        // function.
        try {
            auto row = read_folder_view_row(st);
            // The SQL condition takes in songs at every depth below the folder, so deeper ones are
            // dropped here.
            if (!is_direct_child_of_folder(folder, row.path)) continue;
            if (q && !folder_row_matches_query(row, *q)) continue;
            rows.push_back(std::move(row));
        } catch (const sql::RowError&) {
        }
    }

    // Entries are made only once rows is complete, because a later push_back could move the rows
    // and leave the pointers dangling.
    std::vector<SortEntry> entries;
    entries.reserve(rows.size());
    for (const auto& row : rows) entries.push_back(make_sort_entry(row, sort_mode));
    // A stable sort keeps songs with equal keys in the order in which the database returned them.
    std::stable_sort(entries.begin(), entries.end(), [&](const SortEntry& a, const SortEntry& b) {
        return sort_less(a, b, sort_mode);
    });
    std::vector<std::string> paths;
    paths.reserve(entries.size());
    for (const auto& e : entries) paths.push_back(e.row->path);
    return paths;
}

}  // namespace tavro
