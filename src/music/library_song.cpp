/*
 * Turns database rows into LibrarySong values that own their texts, and writes them as JSON
 * through the shared song writer. Loading reads every row first and then arranges the songs in
 * file name order. Artist name lists are stored as JSON text and decoded on the way.
 */
#include "music/library_song.h"

#include <nlohmann/json.hpp>

#include "base/json_string_list.h"
#include "music/library_song_json.h"
#include "music/library_song_rows.h"

namespace tavro {

namespace {

std::string text_or_empty(ColumnText t) {
    return t ? std::string(*t) : std::string();
}

std::optional<std::string> text_or_none(ColumnText t) {
    if (!t) return std::nullopt;
    return std::string(*t);
}

}  // namespace

void LibrarySong::write_json(JsonWriter& w) const {
    std::string text;
    append_library_song_json(text, *this);
    w.raw(text);
}

// Anything but a JSON array of strings gives an empty list, and one wrong item discards the rest:
// ["A", "B"] gives both names, ["A", 3] gives none.
std::vector<std::string> decode_artist_names_json(const std::optional<std::string>& text) {
    if (!text || text->empty()) return {};
    // nlohmann skips a leading byte-order mark; a strict JSON reader does not.
    if (text->starts_with("\xEF\xBB\xBF")) return {};
    if (auto plain = read_plain_string_list(*text)) return std::move(*plain);
    // With exceptions off, malformed text yields a discarded value, which is not an array and so
    // ends in the empty list below.
    auto j = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!j.is_array()) return {};
    std::vector<std::string> names;
    names.reserve(j.size());
    for (auto& item : j) {
        if (!item.is_string()) return {};
        names.push_back(std::move(item.get_ref<std::string&>()));
    }
    return names;
}

LibrarySong read_library_song_row(const sql::Statement& st) {
    // Required texts are copied as they are. A missing title, artist, album or format becomes
    // empty, while a missing cover, track, disc, codec or container stays absent.
    const LibrarySongColumns c = read_library_song_columns(st);
    LibrarySong s;
    s.id = c.id;
    s.name = std::string(c.name);
    s.title = text_or_empty(c.title);
    s.path = std::string(c.path);
    s.artist = text_or_empty(c.artist);
    s.artist_names = decode_artist_names_json(text_or_none(c.artist_names));
    s.effective_artist_names = decode_artist_names_json(text_or_none(c.effective_artist_names));
    s.album = text_or_empty(c.album);
    s.album_artist = text_or_empty(c.album_artist);
    s.album_key = text_or_empty(c.album_key);
    s.is_various_artists_album = c.is_various_artists_album;
    s.collapse_artist_credits = c.collapse_artist_credits;
    s.duration = c.duration;
    s.cover_thumb_path = text_or_none(c.cover_thumb_path);
    s.bitrate = c.bitrate;
    s.sample_rate = c.sample_rate;
    s.bit_depth = c.bit_depth;
    s.format = text_or_empty(c.format);
    s.track_number = text_or_none(c.track_number);
    s.disc_number = text_or_none(c.disc_number);
    s.added_at = c.added_at;
    s.file_modified_at = c.file_modified_at;
    s.codec = text_or_none(c.codec);
    s.container = text_or_none(c.container);
    return s;
}

std::vector<LibrarySong> load_all_library_songs(sql::Connection& conn) {
    auto st = conn.prepare(kLibrarySongsQuery);
    auto rows = sql::read_rows(st, read_library_song_row);
    FileNameOrder order;
    // Names are added in row order, so the indexes that come back are positions in rows. Each song
    // is then moved to its place, and rows is not read again.
    for (const auto& s : rows) order.add(s.name);
    std::vector<LibrarySong> sorted;
    sorted.reserve(rows.size());
    for (auto i : order.take_order()) sorted.push_back(std::move(rows[i]));
    return sorted;
}

}  // namespace tavro
