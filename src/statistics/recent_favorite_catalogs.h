#pragma once
// The album, artist and playlist catalogs of the recent and favourite pages, folded from the
// lists that the front end keeps. Nothing is written.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "database/database.h"
#include "host/command_records.h"
#include "music/library_catalogs.h"
#include "support/sqlite/sqlite.h"

namespace tavro {

struct RecentAlbumCatalogEntry {
    std::string key;
    std::string name;
    std::string artist;
    std::int64_t played_at = 0;
    std::string first_song_path;

    void write_json(JsonWriter& w) const {
        w.begin_object()
            .field("key", key)
            .field("name", name)
            .field("artist", artist)
            .field("playedAt", played_at)
            .field("firstSongPath", first_song_path)
            .end_object();
    }
};

struct RecentPlaylistCatalogEntry {
    std::string id;
    std::string name;
    std::uint32_t count = 0;
    std::int64_t played_at = 0;
    std::string first_song_path;

    void write_json(JsonWriter& w) const {
        w.begin_object()
            .field("id", id)
            .field("name", name)
            .field("count", count)
            .field("playedAt", played_at)
            .field("firstSongPath", first_song_path)
            .end_object();
    }
};

// The part of a `songs` row that the catalogs group by.
struct CatalogSongRow {
    std::string path;
    std::string artist;
    std::vector<std::string> artist_names;
    std::vector<std::string> effective_artist_names;
    std::string album;
    std::string album_artist;
    std::string album_key;
};

// Looks songs up by exact path with one statement, prepared once for many lookups.
class CatalogSongLookup {
  public:
    explicit CatalogSongLookup(sql::Connection& conn);
    // None when no song has exactly this path; a read error throws the database error's text.
    std::optional<CatalogSongRow> find_catalog_song_row(const std::string& path);

  private:
    sql::Statement st_;
};

// Each of these answers the empty list at once for an empty input, without the lock. Paths
// that are no library song are passed over; a database error fails the whole command.

// One entry per album of the played songs, the album's newest play first.
std::vector<RecentAlbumCatalogEntry> get_recent_album_catalog(
    DbState& db, const std::vector<RecentHistoryImportEntry>& recent_entries);
// One entry per album of the favourites, with how many favourites fell into it: the most first,
// then by artist.
std::vector<AlbumCatalogEntry> get_favorite_album_catalog(
    DbState& db, const std::vector<std::string>& favorite_paths);
// One entry per artist name credited by the favourites: the most credits first, then by name.
std::vector<ArtistCatalogEntry> get_favorite_artist_catalog(
    DbState& db, const std::vector<std::string>& favorite_paths);
// The playlists holding a played song, newest play first; no database.
std::vector<RecentPlaylistCatalogEntry> get_recent_playlist_catalog(
    const std::vector<PlaylistImportItem>& playlists,
    const std::vector<RecentHistoryImportEntry>& recent_entries);

}  // namespace tavro
