#pragma once
// The details of one audio file for the song-information dialog: its library row, its size on
// disk and its own tags, each filling what the others lack.
#include <cstdint>
#include <optional>
#include <string>

#include "base/json_writer.h"
#include "database/database.h"

namespace tavro {

struct SongDetail {
    std::string path;  // normal form
    std::optional<std::string> genre, year, track_number, disc_number, comment;
    std::optional<std::string> container, codec;
    std::optional<std::uint64_t> file_size;

    void write_json(JsonWriter& w) const {
        w.begin_object()
            .field("path", path)
            .field("genre", genre)
            .field("year", year)
            .field("track_number", track_number)
            .field("disc_number", disc_number)
            .field("comment", comment)
            .field("container", container)
            .field("codec", codec)
            .field("file_size", file_size)
            .end_object();
    }
};

// Works for any path, in the library or not. The database lock is held for the one row read
// only; the file is read after it. Throws CommandError for a poisoned lock or a database
// failure; a missing or unreadable file is no error.
SongDetail get_song_detail(DbState& db, const std::string& path);

}  // namespace tavro
