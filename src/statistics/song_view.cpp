/*
 * Reads one song's row by path, tests it against a search text and builds the keys that put it in
 * order. The row from load_song_view_row feeds both song_matches_query, which wants its text from
 * prepare_song_query, and song_sort_key, whose keys song_path_sort_less compares. The loader's
 * prepared statement is the one piece of state kept between calls; the other functions work on
 * their arguments alone.
 */
#include "statistics/song_view.h"

#include "base/paths.h"
#include "music/library_song.h"
#include "statistics/stat_tables.h"
#include "support/icu/unicode_text.h"

namespace tavro {

namespace {

std::string text_or_empty(const sql::Statement& st, int col, const char* name) {
    return read_text_or_null_column(st, col, name).value_or("");
}

std::optional<std::int64_t> optional_integer(const sql::Statement& st, int col, const char* name) {
    if (st.is_null(col)) return std::nullopt;
    return read_integer_column(st, col, name);
}

// Lower-cases the text but not the query, so a query holding capitals would not match;
// prepare_song_query has to run first.
bool contains_lowered(std::string_view text, std::string_view query) {
    return unicode_lower(text).find(query) != std::string::npos;
}

bool is_blank(std::string_view text) {
    return trim_unicode_whitespace_view(text).empty();
}

}  // namespace

SongViewRowLoader::SongViewRowLoader(sql::Connection& conn)
    : st_(conn.prepare(
          "SELECT path, title, artist, artist_names, effective_artist_names, album, album_artist, "
          "album_key, added_at, file_modified_at FROM songs WHERE path = ?1")) {}

std::optional<SongViewRow> SongViewRowLoader::load_song_view_row(const std::string& path) {
    // A call that found no row or threw midway has left the statement stepped, and SQLite refuses
    // new bindings until it is reset.
    st_.reset();
    st_.bind(1, path);
    if (!st_.step()) return std::nullopt;
    SongViewRow row;
    row.path = read_text_column(st_, 0, "path");
    row.title = text_or_empty(st_, 1, "title");
    row.artist = text_or_empty(st_, 2, "artist");
    row.artist_names = decode_artist_names_json(read_text_or_null_column(st_, 3, "artist_names"));
    row.effective_artist_names =
        decode_artist_names_json(read_text_or_null_column(st_, 4, "effective_artist_names"));
    row.album = text_or_empty(st_, 5, "album");
    row.album_artist = text_or_empty(st_, 6, "album_artist");
    row.album_key = text_or_empty(st_, 7, "album_key");
    row.added_at = optional_integer(st_, 8, "added_at");
    row.file_modified_at = optional_integer(st_, 9, "file_modified_at");
    // Ends the read now, so that the idle statement holds no read transaction until the next song.
    st_.reset();
    return row;
}

std::span<const std::string> artist_name_list(const std::vector<std::string>& effective_names,
                                              const std::vector<std::string>& names,
                                              const std::string& artist) {
    if (!effective_names.empty()) return effective_names;
    if (!names.empty()) return names;
    // Points at the caller's string, so the span must not outlive it.
    return {&artist, 1};
}

std::optional<std::string> prepare_song_query(const std::optional<std::string>& query) {
    if (!query) return std::nullopt;
    return unicode_lower(trim_unicode_whitespace_view(*query));
}

bool song_matches_query(const SongViewRow& row, std::string_view prepared_query) {
    if (prepared_query.empty()) return true;
    const std::string file_name = path_file_name_string(row.path);
    for (const std::string* field :
         {&file_name, &row.title, &row.artist, &row.album, &row.album_artist}) {
        if (contains_lowered(*field, prepared_query)) return true;
    }
    for (const auto& name : artist_name_list(row)) {
        if (contains_lowered(name, prepared_query)) return true;
    }
    return false;
}

SongSortKey song_sort_key(SongPathSortMode mode, const SongViewRow& row) {
    SongSortKey key;
    // A title of nothing but whitespace counts as blank, so such songs sort among the others by
    // file name.
    key.title = unicode_lower(is_blank(row.title) ? path_file_name_string(row.path) : row.title);
    switch (mode) {
        case SongPathSortMode::Title:
            break;
        case SongPathSortMode::Artist:
            key.artist = unicode_lower(row.artist);
            break;
        case SongPathSortMode::AddedAt:
        case SongPathSortMode::AddedAtAsc:
            // A song without a time gets 0, which puts it after positive times in the descending
            // mode and before them in the ascending one.
            key.time = row.added_at.value_or(0);
            break;
        case SongPathSortMode::FileModifiedAt:
        case SongPathSortMode::FileModifiedAtAsc:
            key.time = row.file_modified_at.value_or(0);
            break;
    }
    return key;
}

// Both keys must come from song_sort_key with this same mode, since it fills in just the artist or
// time that the mode needs. Times 20 and 10 put 20 first in the descending modes and 10 first in
// the ascending ones.
bool song_path_sort_less(SongPathSortMode mode, const SongSortKey& a, const SongSortKey& b) {
    switch (mode) {
        case SongPathSortMode::Title:
            break;
        case SongPathSortMode::Artist:
            if (a.artist != b.artist) return a.artist < b.artist;
            break;
        case SongPathSortMode::AddedAt:
        case SongPathSortMode::FileModifiedAt:
            if (a.time != b.time) return a.time > b.time;
            break;
        case SongPathSortMode::AddedAtAsc:
        case SongPathSortMode::FileModifiedAtAsc:
            if (a.time != b.time) return a.time < b.time;
            break;
    }
    // Equal titles give false both ways, as a sort's comparison must, and leave the order of ties
    // to the sort.
    return a.title < b.title;
}

}  // namespace tavro
