#pragma once
// The `songs` rows the library song list is made of, read under the reading rules, and the
// order the list gives them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/sqlite/sqlite.h"

namespace tavro {

// Every song, columns as read_library_song_columns expects them.
extern const char* const kLibrarySongsQuery;

using ColumnText = std::optional<std::string_view>;

// One row's columns, the texts still where SQLite holds them (valid until the statement
// steps on). Every column is checked before anything is made of the row.
struct LibrarySongColumns {
    std::optional<std::int64_t> id;
    std::string_view path;
    std::string_view name;  // the last component of `path`, or all of it
    ColumnText title, artist, artist_names, effective_artist_names, album, album_artist, album_key;
    bool is_various_artists_album = false;
    bool collapse_artist_credits = false;
    std::uint32_t duration = 0;
    ColumnText cover_thumb_path;
    std::uint32_t bitrate = 0;
    std::uint32_t sample_rate = 0;
    std::optional<std::uint8_t> bit_depth;
    ColumnText format, track_number, disc_number;
    std::optional<std::uint64_t> added_at;
    std::optional<std::uint64_t> file_modified_at;
    ColumnText codec, container;
};

// Throws sql::RowError when a column breaks the reading rules.
LibrarySongColumns read_library_song_columns(const sql::Statement& st);

// Collects the file names of the rows in reading order, then gives the list order: by name
// in byte order, equal names in reading order.
class FileNameOrder {
  public:
    void add(std::string_view name);
    // Reading positions in list order; the names are let go.
    std::vector<std::uint32_t> take_order();

  private:
    // One packed copy: names compared where they lie, spread over a large list, would miss
    // the cache at nearly every step.
    std::string names_;
    std::vector<std::uint32_t> ends_;
};

}  // namespace tavro
