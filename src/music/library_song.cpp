#include "music/library_song.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/json_string_list.h"
#include "music/utils.h"

namespace tavro {

namespace {

constexpr const char* kSelectSongs =
    "SELECT id, path, title, artist, artist_names, effective_artist_names, album, album_artist, "
    "album_key, is_various_artists_album, collapse_artist_credits, duration, cover_thumb_path, "
    "bitrate, sample_rate, bit_depth, format, container, codec, file_size, track_number, "
    "disc_number, added_at, file_modified_at FROM songs";

// NULL, 0 and negative give 0; the top saturates.
std::uint32_t clamp_u32(const std::optional<std::int64_t>& v) {
    if (!v || *v <= 0) return 0;
    constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(std::min(*v, kMax));
}

std::optional<std::uint64_t> non_negative(const std::optional<std::int64_t>& v) {
    if (!v || *v < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*v);
}

}  // namespace

void LibrarySong::write_json(JsonWriter& w) const {
    w.begin_object()
        .field("id", id)
        .field("name", name)
        .field("title", title)
        .field("path", path)
        .field("artist", artist)
        .field("artist_names", artist_names)
        .field("effective_artist_names", effective_artist_names)
        .field("album", album)
        .field("album_artist", album_artist)
        .field("album_key", album_key)
        .field("is_various_artists_album", is_various_artists_album)
        .field("collapse_artist_credits", collapse_artist_credits)
        .field("duration", static_cast<std::uint64_t>(duration))
        .field("cover_thumb_path", cover_thumb_path)
        .field("bitrate", static_cast<std::uint64_t>(bitrate))
        .field("sample_rate", static_cast<std::uint64_t>(sample_rate))
        .key("bit_depth");
    if (bit_depth) {
        w.value(static_cast<std::uint64_t>(*bit_depth));
    } else {
        w.null();
    }
    w.field("format", format)
        .field("track_number", track_number)
        .field("disc_number", disc_number)
        .field("added_at", added_at)
        .field("file_modified_at", file_modified_at)
        .end_object();
}

std::vector<std::string> decode_artist_names_json(const std::optional<std::string>& text) {
    if (!text || text->empty()) return {};
    // nlohmann skips a leading byte-order mark; a strict JSON reader does not.
    if (text->starts_with("\xEF\xBB\xBF")) return {};
    if (auto plain = read_plain_string_list(*text)) return std::move(*plain);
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

namespace {

void fill_library_song_row(const sql::Statement& st, LibrarySong& s) {
    s.id = st.read_int(0);
    s.path = st.read_text_required(1);
    s.name = path_file_name_string(s.path);
    s.title = st.read_text(2).value_or("");
    s.artist = st.read_text(3).value_or("");
    s.artist_names = decode_artist_names_json(st.read_text(4));
    s.effective_artist_names = decode_artist_names_json(st.read_text(5));
    s.album = st.read_text(6).value_or("");
    s.album_artist = st.read_text(7).value_or("");
    s.album_key = st.read_text(8).value_or("");
    s.is_various_artists_album = st.read_int(9).value_or(0) != 0;
    s.collapse_artist_credits = st.read_int(10).value_or(0) != 0;
    s.duration = clamp_u32(st.read_int(11));
    s.cover_thumb_path = st.read_text(12);
    s.bitrate = clamp_u32(st.read_int(13));
    s.sample_rate = clamp_u32(st.read_int(14));
    if (auto depth = st.read_int(15); depth && *depth >= 0 && *depth <= 255) {
        s.bit_depth = static_cast<std::uint8_t>(*depth);
    }
    s.format = st.read_text(16).value_or("");
    s.track_number = st.read_text(20);
    s.disc_number = st.read_text(21);
    s.added_at = non_negative(st.read_int(22));
    s.file_modified_at = non_negative(st.read_int(23));
}

}  // namespace

LibrarySong read_library_song_row(const sql::Statement& st) {
    LibrarySong s;
    fill_library_song_row(st, s);
    return s;
}

void LibrarySongList::write_json(JsonWriter& w) const {
    w.begin_array();
    for (auto i : order) {
        if (w.failed()) break;
        w.value(rows[i]);
    }
    w.end_array();
}

LibrarySongList load_library_song_list(sql::Connection& conn) {
    LibrarySongList list;
    // Sized once, and each record filled where it stays.
    {
        auto count = conn.prepare("SELECT COUNT(*) FROM songs");
        if (count.step()) {
            list.rows.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, count.int64(0))));
        }
    }
    auto st = conn.prepare(kSelectSongs);
    while (st.next_row()) {
        list.rows.emplace_back();
        try {
            fill_library_song_row(st, list.rows.back());
        } catch (const sql::RowError&) {
            list.rows.pop_back();  // left out, as read_rows does
        }
    }
    // The names are sorted from one packed copy: comparing them inside the records, spread
    // over the whole list, would miss the cache at nearly every step.
    struct Key {
        std::uint32_t offset, length, row;
    };
    std::size_t bytes = 0;
    for (const auto& song : list.rows) bytes += song.name.size();
    std::string names;
    names.reserve(bytes);
    std::vector<Key> keys;
    keys.reserve(list.rows.size());
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        const auto& name = list.rows[i].name;
        keys.push_back({static_cast<std::uint32_t>(names.size()),
                        static_cast<std::uint32_t>(name.size()), static_cast<std::uint32_t>(i)});
        names += name;
    }
    auto name_of = [&](const Key& k) { return std::string_view(names).substr(k.offset, k.length); };
    // Equal names keep their reading order, as a stable sort would.
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        int c = name_of(a).compare(name_of(b));
        return c != 0 ? c < 0 : a.row < b.row;
    });
    list.order.reserve(keys.size());
    for (const auto& k : keys) list.order.push_back(k.row);
    return list;
}

std::vector<LibrarySong> load_all_library_songs(sql::Connection& conn) {
    auto list = load_library_song_list(conn);
    std::vector<LibrarySong> sorted;
    sorted.reserve(list.rows.size());
    for (auto i : list.order) sorted.push_back(std::move(list.rows[i]));
    return sorted;
}

}  // namespace tavro
