#pragma once
// How the recent and favourite pages read, match and order one song.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/command_records.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

// One `songs` row as the song-path views see it.
struct SongViewRow {
    std::string path;
    std::string title;
    std::string artist;
    std::vector<std::string> artist_names;
    std::vector<std::string> effective_artist_names;
    std::string album;
    std::string album_artist;
    std::string album_key;
    std::optional<std::int64_t> added_at;
    std::optional<std::int64_t> file_modified_at;
};

// Reads songs by exact path with one statement, prepared once for many reads.
class SongViewRowLoader {
  public:
    explicit SongViewRowLoader(sql::Connection& conn);
    // None when no song has exactly this path. A prepare or step failure, or a column of an
    // unexpected storage class (or text that is not UTF-8), throws the database error's text.
    std::optional<SongViewRow> load_song_view_row(const std::string& path);

  private:
    sql::Statement st_;
};

// A song's artist names: the effective names when any, else the tagged names when any, else
// the artist text alone (even empty). A view into the lists it is given.
std::span<const std::string> artist_name_list(const std::vector<std::string>& effective_names,
                                              const std::vector<std::string>& names,
                                              const std::string& artist);
inline std::span<const std::string> artist_name_list(const SongViewRow& row) {
    return artist_name_list(row.effective_artist_names, row.artist_names, row.artist);
}

// The search text as the views use it: trimmed and lower-cased by Unicode rules. None stays
// none; an empty result is a query that matches every song.
std::optional<std::string> prepare_song_query(const std::optional<std::string>& query);

// True when the prepared query (see prepare_song_query) occurs in the lower-cased file name,
// title, artist, album, album artist or one of the artist names of the song.
bool song_matches_query(const SongViewRow& row, std::string_view prepared_query);

// The keys that one mode sorts a song by, computed once per song: the display title (the
// title when not blank, else the file name) and the artist, both lower-cased by Unicode
// rules, and the mode's time (absent counts as 0).
struct SongSortKey {
    std::string title;
    std::string artist;
    std::int64_t time = 0;
};
SongSortKey song_sort_key(SongPathSortMode mode, const SongViewRow& row);

// True when a goes before b: the mode's key, then the display title; texts in UTF-8 byte order.
bool song_path_sort_less(SongPathSortMode mode, const SongSortKey& a, const SongSortKey& b);

}  // namespace tavro
