#pragma once
// The artist and album catalogs of the whole library, and the song paths of one entry.
#include <cstdint>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

struct ArtistCatalogEntry {
    std::string name;
    std::uint32_t count = 0;
    std::string first_song_path;

    void write_json(JsonWriter& w) const {
        w.begin_object()
            .field("name", name)
            .field("count", count)
            .field("firstSongPath", first_song_path)
            .end_object();
    }
};

struct AlbumCatalogEntry {
    std::string key;
    std::string name;
    std::uint32_t count = 0;
    std::string artist;
    std::string first_song_path;

    void write_json(JsonWriter& w) const {
        w.begin_object()
            .field("key", key)
            .field("name", name)
            .field("count", count)
            .field("artist", artist)
            .field("firstSongPath", first_song_path)
            .end_object();
    }
};

// The stored key when not empty, else "{album}::{album artist}" with A-Z lower-cased.
std::string album_catalog_key(const std::string& stored_key, const std::string& album_name,
                              const std::string& album_artist_name);

// A song's album key on the recent and favourite pages: the stored key as it is when it is not
// blank; else "{album}::{album artist, else artist}", each part with A-Z lower-cased and
// "unknown" when blank (White_Space only).
std::string album_catalog_key(const std::string& album_key, const std::string& album,
                              const std::string& album_artist, const std::string& artist);

// The album catalog's one statement (also timed by the benchmark against the shell).
const char* album_catalog_sql();

std::vector<ArtistCatalogEntry> query_artist_catalog(sql::Connection& conn);
std::vector<AlbumCatalogEntry> query_album_catalog(sql::Connection& conn);
std::vector<std::string> query_song_paths_by_artist(sql::Connection& conn,
                                                    const std::string& artist_name);
std::vector<std::string> query_song_paths_by_album(sql::Connection& conn,
                                                   const std::string& album_key);

}  // namespace tavro
