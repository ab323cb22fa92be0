#pragma once
// The library song list: one LibrarySong per `songs` row, read from the database alone.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

struct LibrarySong {
    std::optional<std::int64_t> id;
    std::string name;
    std::string title;
    std::string path;
    std::string artist;
    std::vector<std::string> artist_names;
    std::vector<std::string> effective_artist_names;
    std::string album;
    std::string album_artist;
    std::string album_key;
    bool is_various_artists_album = false;
    bool collapse_artist_credits = false;
    std::uint32_t duration = 0;
    std::optional<std::string> cover_thumb_path;
    std::uint32_t bitrate = 0;
    std::uint32_t sample_rate = 0;
    std::optional<std::uint8_t> bit_depth;
    std::string format;
    std::optional<std::string> track_number;
    std::optional<std::string> disc_number;
    std::optional<std::uint64_t> added_at;
    std::optional<std::uint64_t> file_modified_at;
    // As the scan recorded them; the quality badge tells lossless codecs by them.
    std::optional<std::string> codec;
    std::optional<std::string> container;

    void write_json(JsonWriter& w) const;
};

// A JSON array of strings (JSON white space may follow); anything else gives the empty list.
std::vector<std::string> decode_artist_names_json(const std::optional<std::string>& text);

// One row of the load_all_library_songs statement; throws sql::RowError when a column breaks
// the reading rules.
LibrarySong read_library_song_row(const sql::Statement& st);

// Every readable song, in the order they are listed in: by file name in byte order (stable,
// so equal names keep id order). Each row is kept as its JSON text, encoded as it was read:
// the reply is those texts joined, with no records in between.
class LibrarySongList {
  public:
    std::size_t size() const { return rows_.size(); }

    // The JSON array of the songs in list order.
    void write_json(JsonWriter& w) const;

  private:
    friend LibrarySongList load_library_song_list(sql::Connection& conn);

    struct Row {
        std::uint32_t block, offset, length;
    };
    std::vector<std::string> blocks_;  // the row texts, none split between two blocks
    std::vector<Row> rows_;            // in list order
};

// The caller holds the database lock.
LibrarySongList load_library_song_list(sql::Connection& conn);

// The same songs, as one list of records in list order.
std::vector<LibrarySong> load_all_library_songs(sql::Connection& conn);

}  // namespace tavro
