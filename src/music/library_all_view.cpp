#include "music/library_all_view.h"

#include "support/icu/unicode_text.h"

namespace tavro {

namespace {

// Every piece is a fixed text; caller values only ever reach the statement as parameters.
constexpr const char* kBase = "SELECT songs.path FROM songs WHERE 1 = 1";

constexpr const char* kArtistClause =
    " AND EXISTS ( SELECT 1 FROM song_artists JOIN artists ON artists.id = "
    "song_artists.artist_id WHERE song_artists.song_id = songs.id AND artists.name = ? COLLATE "
    "NOCASE )";

constexpr const char* kAlbumClause =
    " AND LOWER( COALESCE( NULLIF(TRIM(songs.album_key), ''), COALESCE(NULLIF(TRIM(songs.album), "
    "''), 'Unknown') || '::' || COALESCE(NULLIF(TRIM(songs.album_artist), ''), "
    "NULLIF(TRIM(songs.artist), ''), 'Unknown') ) ) = LOWER(?)";

constexpr const char* kSearchClause =
    " AND ( LOWER(COALESCE(songs.title, '')) LIKE ? OR LOWER(COALESCE(songs.artist, '')) LIKE ? "
    "OR LOWER(COALESCE(songs.album, '')) LIKE ? OR LOWER(COALESCE(songs.album_artist, '')) LIKE "
    "? OR LOWER(COALESCE(songs.path, '')) LIKE ? OR EXISTS ( SELECT 1 FROM song_artists JOIN "
    "artists ON artists.id = song_artists.artist_id WHERE song_artists.song_id = songs.id AND "
    "LOWER(artists.name) LIKE ? ) )";
constexpr int kSearchPlaceholders = 6;

// Every order ends with the display title, ASCII case ignored.
constexpr const char* kDisplayTitleOrder =
    "COALESCE(NULLIF(TRIM(songs.title), ''), songs.path) COLLATE NOCASE ASC";

// The keys that come before the display title.
const char* leading_order_keys(LibrarySongSortMode mode) {
    switch (mode) {
        case LibrarySongSortMode::Title:
            return "";
        case LibrarySongSortMode::Artist:
            return "COALESCE(NULLIF(TRIM(songs.artist), ''), 'Unknown') COLLATE NOCASE ASC, ";
        case LibrarySongSortMode::AddedAt:
            return "COALESCE(songs.added_at, 0) DESC, ";
        case LibrarySongSortMode::AddedAtAsc:
            return "COALESCE(songs.added_at, 0) ASC, ";
        case LibrarySongSortMode::FileModifiedAt:
            return "COALESCE(songs.file_modified_at, 0) DESC, ";
        case LibrarySongSortMode::FileModifiedAtAsc:
            return "COALESCE(songs.file_modified_at, 0) ASC, ";
    }
    return "";
}

}  // namespace

std::vector<std::string> query_all_view_song_paths(sql::Connection& conn,
                                                   const std::optional<std::string>& query,
                                                   const std::optional<std::string>& artist_filter,
                                                   const std::optional<std::string>& album_filter,
                                                   LibrarySongSortMode sort_mode) {
    std::string text = kBase;
    std::vector<std::string> params;
    if (artist_filter) {
        if (auto artist = trim_unicode_whitespace(*artist_filter); !artist.empty()) {
            text += kArtistClause;
            params.push_back(std::move(artist));
        }
    }
    if (album_filter) {
        if (auto album = trim_unicode_whitespace(*album_filter); !album.empty()) {
            text += kAlbumClause;
            params.push_back(std::move(album));
        }
    }
    if (query) {
        if (auto q = unicode_lower(trim_unicode_whitespace(*query)); !q.empty()) {
            text += kSearchClause;
            std::string pattern = "%" + q + "%";
            for (int i = 0; i < kSearchPlaceholders; ++i) params.push_back(pattern);
        }
    }
    text += " ORDER BY ";
    text += leading_order_keys(sort_mode);
    text += kDisplayTitleOrder;

    auto st = conn.prepare(text);
    for (size_t i = 0; i < params.size(); ++i) {
        st.bind(static_cast<int>(i + 1), std::string_view(params[i]));
    }
    return sql::read_text_rows(st);
}

}  // namespace tavro
