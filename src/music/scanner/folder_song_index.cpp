/*
 * Loads the stored songs at or below one folder into two parallel arrays, songs and the stamps
 * they are compared by. The folder becomes one exact path and a half-open range of paths, and both
 * queries take the same three values. A count sizes the arrays first; the second query then fills
 * them row by row through RowReader and read_row. A row that cannot be read is left out of both
 * arrays, so one position serves for both.
 */
#include "music/scanner/folder_song_index.h"

#include <limits>

#include "music/scanner/name_list.h"
#include "music/utils.h"

namespace tavro {

namespace {

// read_row takes these columns by position, counted from 0, so a column added, removed or moved
// here means renumbering there.
constexpr const char* kIndexQuery =
    "SELECT id, path, title, artist, artist_names, effective_artist_names, album, album_artist, "
    "album_key, is_various_artists_album, collapse_artist_credits, duration, cover_thumb_path, "
    "bitrate, sample_rate, bit_depth, format, container, codec, file_size, track_number, "
    "disc_number, added_at, file_modified_at FROM songs "
    "WHERE path = ?1 OR (path >= ?2 AND path < ?3)";  // kFolderSubtreeCondition
// Counted first, so that the songs' array is made once at its size.
constexpr const char* kCountQuery =
    "SELECT count(*) FROM songs WHERE path = ?1 OR (path >= ?2 AND path < ?3)";

// Reads under the shared strict rules: a value of the wrong storage class (or text that is
// not UTF-8) throws sql::RowError and the row is skipped.
class RowReader {
  public:
    explicit RowReader(const sql::Statement& st) : st_(st) {}

    std::optional<std::string> opt_text(int col) const { return st_.read_text(col); }
    std::string text(int col) const { return opt_text(col).value_or(std::string()); }
    std::optional<std::int64_t> opt_int(int col) const { return st_.read_int(col); }
    bool flag(int col) const {
        auto v = opt_int(col);
        return v && *v != 0;
    }
    // NULL, zero and negatives give 0, and values past the 32-bit limit are capped instead of
    // wrapping: 5000000000 reads as 4294967295.
    std::uint32_t u32(int col) const {
        auto v = opt_int(col).value_or(0);
        if (v <= 0) return 0;
        constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
        return static_cast<std::uint32_t>(v >= kMax ? kMax : v);
    }
    std::uint64_t u64(int col) const {
        auto v = opt_int(col).value_or(0);
        return v <= 0 ? 0 : static_cast<std::uint64_t>(v);
    }
    // Zero is a valid time and is kept; NULL and negatives both read as none.
    std::optional<std::uint64_t> opt_time(int col) const {
        auto v = opt_int(col);
        if (!v || *v < 0) return std::nullopt;
        return static_cast<std::uint64_t>(*v);
    }

  private:
    const sql::Statement& st_;
};

SongRecord read_row(const RowReader& r, StoredStamp& stamp) {
    SongRecord song;
    song.id = r.opt_int(0);
    song.path = r.text(1);
    song.name = path_file_name_string(song.path);
    song.title = r.text(2);
    song.artist = r.text(3);
    song.artist_names = decode_name_list(r.opt_text(4));
    song.effective_artist_names = decode_name_list(r.opt_text(5));
    song.album = r.text(6);
    song.album_artist = r.text(7);
    song.album_key = r.text(8);
    song.is_various_artists_album = r.flag(9);
    song.collapse_artist_credits = r.flag(10);
    song.duration = r.u32(11);
    song.cover_thumb_path = r.opt_text(12);
    song.bitrate = r.u32(13);
    song.sample_rate = r.u32(14);
    // A depth outside 0 to 255 stays unset, since the cast would wrap it: 256 would become 0.
    if (auto depth = r.opt_int(15); depth && *depth >= 0 && *depth <= 255) {
        song.bit_depth = static_cast<std::uint8_t>(*depth);
    }
    song.format = r.text(16);
    song.container = r.opt_text(17);
    song.codec = r.opt_text(18);
    song.file_size = r.u64(19);
    song.track_number = r.opt_text(20);
    song.disc_number = r.opt_text(21);
    song.added_at = r.opt_time(22);
    song.file_modified_at = r.opt_time(23);
    // Read again from column 23 without opt_time, so that a negative time, which the song shows as
    // none, still counts in the comparison.
    stamp.mtime = r.opt_int(23);
    stamp.size = song.file_size;
    return song;
}

}  // namespace

FolderSongIndex load_folder_song_index(sql::Connection& conn, std::string_view folder) {
    // The bound views point into the strings of `range`, which is declared before both statements
    // and so outlives them.
    auto range = folder_subtree(folder);
    auto bind_range = [&](sql::Statement& st) {
        st.bind(1, std::string_view(range.folder)).bind(2, std::string_view(range.lower));
        st.bind(3, std::string_view(range.upper));
    };
    FolderSongIndex index;
    {
        auto count = conn.prepare(kCountQuery);
        bind_range(count);
        if (count.next_row()) {
            auto rows = static_cast<std::size_t>(count.read_int(0).value_or(0));
            index.songs.reserve(rows);
            index.stamps.reserve(rows);
        }
    }
    auto st = conn.prepare(kIndexQuery);
    bind_range(st);
    RowReader reader(st);
    while (st.next_row()) {
        // RowReader::text turns NULL into an empty string, so without this check a row with no
        // path would become a song with an empty one.
        if (st.type(1) != sql::ColumnType::Text) continue;
        try {
            StoredStamp stamp;
            SongRecord song = read_row(reader, stamp);
            // Both appends wait until read_row has returned: a RowError thrown halfway through a
            // row then adds to neither array.
            index.songs.push_back(std::move(song));
            index.stamps.push_back(stamp);
        } catch (const sql::RowError&) {
        }
    }
    return index;
}

// Compares byte for byte from the front, so each call costs time in proportion to the number of
// songs.
std::optional<std::size_t> FolderSongIndex::find(std::string_view path) const {
    for (std::size_t i = 0; i < songs.size(); ++i) {
        if (songs[i].path == path) return i;
    }
    return std::nullopt;
}

}  // namespace tavro
