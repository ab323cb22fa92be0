/*
 * Builds one SELECT over songs from fixed text pieces, binds the caller's values to it, and
 * returns either all matching paths or the first records as JSON. Both queries go through
 * view_query, so for the same filters and sort mode they share one WHERE and one ORDER BY. The
 * clauses use unnumbered ? marks, so values have to be pushed in the order in which their clauses
 * are added. The record query then adds a LIMIT as the last parameter.
 */
#include "music/library_all_view.h"

#include "music/library_song_json.h"
#include "music/library_song_rows.h"
#include "support/icu/unicode_text.h"

namespace tavro {

namespace {

// Every piece is a fixed text; caller values only ever reach the statement as parameters.
constexpr const char* kBase = "SELECT songs.path FROM songs";

// EXISTS keeps one row per song however many of its credits match; a plain join would repeat the
// song.
constexpr const char* kArtistClause =
    " AND EXISTS ( SELECT 1 FROM song_artists JOIN artists ON artists.id = "
    "song_artists.artist_id WHERE song_artists.song_id = songs.id AND artists.name = ? COLLATE "
    "NOCASE )";

// NULLIF(TRIM(x), '') turns a blank column into NULL, so COALESCE moves on to the next choice.
// With a blank key and album artist, album 'Blue' and artist 'Ann' give 'Blue::Ann', which matches
// the filter 'blue::ann' because both sides are lower-cased.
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
// Has to equal the number of ? marks in kSearchClause. With too few values, the LIMIT number would
// be bound to one of the LIKE marks.
constexpr int kSearchPlaceholders = 6;

// Every order ends with the display title, ASCII case ignored.
constexpr const char* kDisplayTitleOrder =
    "COALESCE(NULLIF(TRIM(songs.title), ''), songs.path) COLLATE NOCASE ASC";

// The keys that come before the display title.
const char* leading_order_keys(LibrarySongSortMode mode) {
    switch (mode) {
        case LibrarySongSortMode::Title:
            // No key is needed here, since the display title that follows is the whole order.
            return "";
        case LibrarySongSortMode::Artist:
            return "COALESCE(NULLIF(TRIM(songs.artist), ''), 'Unknown') COLLATE NOCASE ASC, ";
        case LibrarySongSortMode::AddedAt:
            // A missing time counts as 0, so such songs come last here and first in the ascending
            // order.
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

namespace {

// The filters' clauses and the order, after a SELECT of songs; caller values are parameters.
struct ViewQuery {
    std::string text;
    std::vector<std::string> params;
};

// The select text must end where a WHERE can follow. For artist "Ann" and query " Sky " the
// parameters are "Ann" and then six times "%sky%", seven in all, in the order of the ? marks.
ViewQuery view_query(std::string select, const std::optional<std::string>& query,
                     const std::optional<std::string>& artist_filter,
                     const std::optional<std::string>& album_filter,
                     LibrarySongSortMode sort_mode) {
    ViewQuery q{std::move(select), {}};
    // An always-true condition lets each clause start with AND, whichever filters are present.
    q.text += " WHERE 1 = 1";
    if (artist_filter) {
        // Trimming comes before the test, so a filter of white space adds neither a clause nor a
        // parameter.
        if (auto artist = trim_unicode_whitespace(*artist_filter); !artist.empty()) {
            q.text += kArtistClause;
            q.params.push_back(std::move(artist));
        }
    }
    if (album_filter) {
        if (auto album = trim_unicode_whitespace(*album_filter); !album.empty()) {
            q.text += kAlbumClause;
            q.params.push_back(std::move(album));
        }
    }
    if (query) {
        if (auto lower = unicode_lower(trim_unicode_whitespace(*query)); !lower.empty()) {
            q.text += kSearchClause;
            std::string pattern = "%" + lower + "%";
            for (int i = 0; i < kSearchPlaceholders; ++i) q.params.push_back(pattern);
        }
    }
    q.text += " ORDER BY ";
    q.text += leading_order_keys(sort_mode);
    q.text += kDisplayTitleOrder;
    return q;
}

// SQLite numbers parameters from 1, hence i + 1. The statement is handed back unstepped, so a
// caller can still bind a further parameter.
sql::Statement prepared(sql::Connection& conn, const ViewQuery& q) {
    auto st = conn.prepare(q.text);
    for (size_t i = 0; i < q.params.size(); ++i) {
        st.bind(static_cast<int>(i + 1), std::string_view(q.params[i]));
    }
    return st;
}

}  // namespace

std::vector<std::string> query_all_view_song_paths(sql::Connection& conn,
                                                   const std::optional<std::string>& query,
                                                   const std::optional<std::string>& artist_filter,
                                                   const std::optional<std::string>& album_filter,
                                                   LibrarySongSortMode sort_mode) {
    auto st = prepared(conn, view_query(kBase, query, artist_filter, album_filter, sort_mode));
    return sql::read_text_rows(st);
}

void SongRecordList::write_json(JsonWriter& w) const {
    w.begin_array();
    // Each row is already JSON text, so it goes in raw; writing it as a string would quote and
    // escape it.
    for (const auto& row : rows) w.raw(row);
    w.end_array();
}

SongRecordList query_all_view_first_songs(sql::Connection& conn,
                                          const std::optional<std::string>& query,
                                          const std::optional<std::string>& artist_filter,
                                          const std::optional<std::string>& album_filter,
                                          LibrarySongSortMode sort_mode, std::size_t count) {
    SongRecordList list;
    if (count == 0) return list;
    auto q = view_query(kLibrarySongsQuery, query, artist_filter, album_filter, sort_mode);
    // The limit counts database rows before unreadable ones are dropped, so asking for 50 with 2
    // unreadable among them gives 48.
    q.text += " LIMIT ?";
    auto st = prepared(conn, q);
    // LIMIT holds the last ? mark: number 1 without filters, 8 with an artist and a search.
    st.bind(static_cast<int>(q.params.size() + 1), static_cast<std::int64_t>(count));
    while (st.next_row()) {
        try {
            // The JSON is appended straight into the list's new element, so a row that fails has
            // to be popped again below, or an empty or half-written record would stay.
            auto& row = list.rows.emplace_back();
            append_library_song_json(row, read_library_song_columns(st));
        } catch (const sql::RowError&) {
            list.rows.pop_back();  // left out, as the song list leaves it out
        }
    }
    return list;
}

}  // namespace tavro
