/*
 * Reads song rows as views into SQLite's memory and works out their order by file name. The reader
 * runs once per stepped row, and its views have to be used before the next step. FileNameOrder
 * copies each name as it is added, so it does not depend on the rows staying put; take_order then
 * sorts the names and leaves the collector empty.
 */
#include "music/library_song_rows.h"

#include <algorithm>
#include <limits>

#include "base/paths.h"
#include "support/sqlite/text_column.h"

namespace tavro {

// Matched to read_library_song_columns by position alone, from 0 for id to 23 for
// file_modified_at: a column added or moved here shifts the numbers there.
const char* const kLibrarySongsQuery =
    "SELECT id, path, title, artist, artist_names, effective_artist_names, album, album_artist, "
    "album_key, is_various_artists_album, collapse_artist_credits, duration, cover_thumb_path, "
    "bitrate, sample_rate, bit_depth, format, container, codec, file_size, track_number, "
    "disc_number, added_at, file_modified_at FROM songs";

namespace {

// NULL, 0 and negative give 0; the top saturates.
std::uint32_t clamp_u32(const std::optional<std::int64_t>& v) {
    if (!v || *v <= 0) return 0;
    constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
    // Clamped before the cast, which would otherwise wrap: 4294967296 would come out as 0 instead
    // of 4294967295.
    return static_cast<std::uint32_t>(std::min(*v, kMax));
}

std::optional<std::uint64_t> non_negative(const std::optional<std::int64_t>& v) {
    // Zero is kept; a negative is dropped because the cast would turn -1 into
    // 18446744073709551615.
    if (!v || *v < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*v);
}

// Only the quality badge reads these: a value that is not text costs the song its badge
// facts, not its place in the list.
ColumnText badge_text(const sql::Statement& st, int col) {
    try {
        return sql::read_text_view(st, col);
    } catch (const sql::RowError&) {
        return std::nullopt;
    }
}

}  // namespace

LibrarySongColumns read_library_song_columns(const sql::Statement& st) {
    LibrarySongColumns s;
    s.id = st.read_int(0);
    auto path = sql::read_text_view(st, 1);
    // The list is ordered by file name, so a row without a path is refused like a broken one.
    if (!path) throw sql::RowError();
    s.path = *path;
    s.name = path_file_name_view(s.path);
    s.title = sql::read_text_view(st, 2);
    s.artist = sql::read_text_view(st, 3);
    s.artist_names = sql::read_text_view(st, 4);
    s.effective_artist_names = sql::read_text_view(st, 5);
    s.album = sql::read_text_view(st, 6);
    s.album_artist = sql::read_text_view(st, 7);
    s.album_key = sql::read_text_view(st, 8);
    s.is_various_artists_album = st.read_int(9).value_or(0) != 0;
    s.collapse_artist_credits = st.read_int(10).value_or(0) != 0;
    s.duration = clamp_u32(st.read_int(11));
    s.cover_thumb_path = sql::read_text_view(st, 12);
    s.bitrate = clamp_u32(st.read_int(13));
    s.sample_rate = clamp_u32(st.read_int(14));
    // Out of range leaves the depth unset, since the cast alone would turn 256 into 0.
    if (auto depth = st.read_int(15); depth && *depth >= 0 && *depth <= 255) {
        s.bit_depth = static_cast<std::uint8_t>(*depth);
    }
    s.format = sql::read_text_view(st, 16);
    s.container = badge_text(st, 17);
    s.codec = badge_text(st, 18);
    s.track_number = sql::read_text_view(st, 20);
    s.disc_number = sql::read_text_view(st, 21);
    s.added_at = non_negative(st.read_int(22));
    s.file_modified_at = non_negative(st.read_int(23));
    return s;
}

// Names lie back to back and only their ends are kept: b.mp3 then a.flac give the ends 5 and 11.
void FileNameOrder::add(std::string_view name) {
    names_ += name;
    ends_.push_back(static_cast<std::uint32_t>(names_.size()));
}

// For those two names the keys are (0, 5, 0) and (5, 6, 1), and the result is 1, 0.
std::vector<std::uint32_t> FileNameOrder::take_order() {
    struct Key {
        std::uint32_t offset, length, item;
    };
    std::vector<Key> keys;
    keys.reserve(ends_.size());
    std::uint32_t start = 0;
    for (std::size_t i = 0; i < ends_.size(); ++i) {
        keys.push_back({start, ends_[i] - start, static_cast<std::uint32_t>(i)});
        start = ends_[i];
    }
    // The keys now hold what the ends did; a swap, unlike clear, gives the memory back before the
    // sort.
    std::vector<std::uint32_t>().swap(ends_);
    const std::string_view names(names_);
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        int c = names.substr(a.offset, a.length).compare(names.substr(b.offset, b.length));
        // The tie on item keeps equal names in reading order, which std::sort alone does not
        // promise.
        return c != 0 ? c < 0 : a.item < b.item;
    });
    std::string().swap(names_);
    std::vector<std::uint32_t> order;
    order.reserve(keys.size());
    for (const auto& k : keys) order.push_back(k.item);
    return order;
}

}  // namespace tavro
