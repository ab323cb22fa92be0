/*
 * Lists the artists and albums of the library with their song counts and newest song, and finds
 * the song paths behind one entry. Grouping, ranking and ordering happen in SQL; the C++ side
 * checks the columns, limits the counts and forms the album keys. A key from the album catalog can
 * be handed to query_song_paths_by_album, which rebuilds the same key from each song's columns and
 * compares both sides lower-cased. The fallback rules in the SQL and in album_catalog_key
 * therefore have to change together.
 */
#include "music/library_catalogs.h"

#include <algorithm>
#include <limits>

#include "support/icu/unicode_text.h"

namespace tavro {

namespace {

// The inner join leaves out artists without credits. The nested SELECT picks the artist's newest
// song, the lowest id winning a tie, and COALESCE gives '' because that column is read as required
// text.
constexpr const char* kArtistCatalog =
    "SELECT artists.name, COUNT(song_artists.song_id) AS song_count, COALESCE(( SELECT "
    "songs.path FROM song_artists AS nested_song_artists JOIN songs ON songs.id = "
    "nested_song_artists.song_id WHERE nested_song_artists.artist_id = artists.id ORDER BY "
    "songs.added_at DESC, songs.id ASC LIMIT 1 ), '') FROM artists JOIN song_artists ON "
    "song_artists.artist_id = artists.id GROUP BY artists.id, artists.name ORDER BY artists.name "
    "COLLATE NOCASE ASC";

// One entry per exact (stored key, album name, album artist name) triple, with its song count
// and its newest song (greatest added_at, a missing one last, then the lowest id). The newest
// song is picked by a window over each group in one pass, rather than by a subquery that
// scans the table again for every group.
constexpr const char* kAlbumCatalog = R"(WITH album_fields AS (
    SELECT
        id,
        path,
        added_at,
        COALESCE(NULLIF(TRIM(album_key), ''), '') AS album_key,
        COALESCE(NULLIF(TRIM(album), ''), 'Unknown') AS album_name,
        COALESCE(NULLIF(TRIM(album_artist), ''), NULLIF(TRIM(artist), ''), 'Unknown') AS album_artist_name
    FROM songs
),
ranked AS (
    SELECT
        album_key,
        album_name,
        album_artist_name,
        path,
        COUNT(*) OVER album_group AS song_count,
        ROW_NUMBER() OVER (album_group ORDER BY added_at DESC, id ASC) AS newest_rank
    FROM album_fields
    WINDOW album_group AS (PARTITION BY album_key, album_name, album_artist_name)
)
SELECT album_key, album_name, album_artist_name, song_count, COALESCE(path, '') AS first_song_path
FROM ranked
WHERE newest_rank = 1
ORDER BY album_name COLLATE NOCASE ASC, album_artist_name COLLATE NOCASE ASC)";

// The name match ignores ASCII case, so a song credited to both 'Ann' and 'ANN' is joined twice;
// GROUP BY brings it back to one row.
constexpr const char* kSongsByArtist =
    "SELECT songs.path FROM songs JOIN song_artists ON song_artists.song_id = songs.id JOIN "
    "artists ON artists.id = song_artists.artist_id WHERE artists.name = ?1 COLLATE NOCASE GROUP "
    "BY songs.id, songs.path ORDER BY COALESCE(NULLIF(TRIM(songs.title), ''), songs.path) COLLATE "
    "NOCASE ASC";

// A song without a stored key is matched by its built one: no album, no album artist and artist
// 'Ann' give 'Unknown::Ann', equal to 'unknown::ann' once lower-cased. The parameter is
// lower-cased too, so a stored key with capitals still finds its songs.
constexpr const char* kSongsByAlbum =
    "SELECT path FROM songs WHERE LOWER( COALESCE( NULLIF(TRIM(album_key), ''), "
    "COALESCE(NULLIF(TRIM(album), ''), 'Unknown') || '::' || COALESCE(NULLIF(TRIM(album_artist), "
    "''), NULLIF(TRIM(artist), ''), 'Unknown') ) ) = LOWER(?1) ORDER BY "
    "COALESCE(NULLIF(TRIM(title), ''), path) COLLATE NOCASE ASC";

// Clamping comes before the narrowing cast, which would otherwise wrap: 4294967296 would turn into
// 0 instead of 4294967295. A negative number becomes 0.
std::uint32_t clamp_count(std::int64_t n) {
    constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(n, 0, kMax));
}

// A missing count fails the row with RowError rather than passing as 0.
std::int64_t read_count(const sql::Statement& st, int col) {
    auto v = st.read_int(col);
    if (!v) throw sql::RowError();
    return *v;
}

}  // namespace

const char* album_catalog_sql() {
    return kAlbumCatalog;
}

// Expects names in which blanks have already been replaced, as the catalog statement does: an
// empty key with "Blue" and "Unknown" gives "blue::unknown".
std::string album_catalog_key(const std::string& stored_key, const std::string& album_name,
                              const std::string& album_artist_name) {
    if (!stored_key.empty()) return stored_key;
    return ascii_lower(album_name) + "::" + ascii_lower(album_artist_name);
}

// Takes a song's raw fields, so it replaces blanks itself. A blank key and album, a blank album
// artist and artist "Ann" give "unknown::ann".
std::string album_catalog_key(const std::string& album_key, const std::string& album,
                              const std::string& album_artist, const std::string& artist) {
    auto blank = [](const std::string& s) { return trim_unicode_whitespace_view(s).empty(); };
    if (!blank(album_key)) return album_key;
    std::string key = blank(album) ? std::string("unknown") : ascii_lower(album);
    key += "::";
    if (!blank(album_artist)) {
        key += ascii_lower(album_artist);
    } else if (!blank(artist)) {
        key += ascii_lower(artist);
    } else {
        key += "unknown";
    }
    return key;
}

std::vector<ArtistCatalogEntry> query_artist_catalog(sql::Connection& conn) {
    auto st = conn.prepare(kArtistCatalog);
    return sql::read_rows(st, [](const sql::Statement& s) {
        return ArtistCatalogEntry{s.read_text_required(0), clamp_count(read_count(s, 1)),
                                  s.read_text_required(2)};
    });
}

std::vector<AlbumCatalogEntry> query_album_catalog(sql::Connection& conn) {
    auto st = conn.prepare(kAlbumCatalog);
    return sql::read_rows(st, [](const sql::Statement& s) {
        auto stored = s.read_text_required(0);
        auto name = s.read_text_required(1);
        auto artist = s.read_text_required(2);
        AlbumCatalogEntry e;
        // The key is formed before name and artist are moved into the entry below, since a
        // moved-from string no longer holds a dependable value.
        e.key = album_catalog_key(stored, name, artist);
        e.count = clamp_count(read_count(s, 3));
        e.first_song_path = s.read_text_required(4);
        e.name = std::move(name);
        e.artist = std::move(artist);
        return e;
    });
}

std::vector<std::string> query_song_paths_by_artist(sql::Connection& conn,
                                                    const std::string& artist_name) {
    auto st = conn.prepare(kSongsByArtist);
    st.bind(1, std::string_view(artist_name));
    return sql::read_text_rows(st);
}

// The key may come in any ASCII case, and a key that no song has gives an empty list.
std::vector<std::string> query_song_paths_by_album(sql::Connection& conn,
                                                   const std::string& album_key) {
    auto st = conn.prepare(kSongsByAlbum);
    st.bind(1, std::string_view(album_key));
    return sql::read_text_rows(st);
}

}  // namespace tavro
