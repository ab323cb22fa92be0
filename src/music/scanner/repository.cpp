/*
 * Stores a folder scan in SQLite: new songs are upserted, changed ones updated and vanished paths
 * deleted, in chunks that each have a transaction of their own. Within a song chunk the rows go
 * first, their ids are then read back by path, and with those ids the artist links are rebuilt
 * before the commit. Batch events follow the commit, so listeners hear only of finished work.
 * Automatic checkpoints of the write-ahead log are held off meanwhile, and artists left without
 * songs are removed at the end.
 */
#include "music/scanner/repository.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "music/scanner/name_list.h"
#include "music/scanner/progress.h"
#include "support/icu/unicode_text.h"

namespace tavro {

namespace {

// On a conflict the existing row is updated in place and so keeps its id, which song_artists
// refers to; REPLACE would delete the row and insert another. The stored added_at is overwritten
// too.
constexpr const char* kInsertSong =
    "INSERT INTO songs (path, title, artist, artist_names, effective_artist_names, album, "
    "album_artist, album_key, is_various_artists_album, collapse_artist_credits, duration, "
    "cover_thumb_path, bitrate, sample_rate, bit_depth, format, container, codec, file_size, "
    "track_number, disc_number, added_at, file_modified_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
    "?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23) "
    "ON CONFLICT(path) DO UPDATE SET title = excluded.title, artist = excluded.artist, "
    "artist_names = excluded.artist_names, effective_artist_names = "
    "excluded.effective_artist_names, album = excluded.album, album_artist = "
    "excluded.album_artist, album_key = excluded.album_key, is_various_artists_album = "
    "excluded.is_various_artists_album, collapse_artist_credits = "
    "excluded.collapse_artist_credits, duration = excluded.duration, cover_thumb_path = "
    "excluded.cover_thumb_path, bitrate = excluded.bitrate, sample_rate = excluded.sample_rate, "
    "bit_depth = excluded.bit_depth, format = excluded.format, container = excluded.container, "
    "codec = excluded.codec, file_size = excluded.file_size, track_number = "
    "excluded.track_number, disc_number = excluded.disc_number, added_at = excluded.added_at, "
    "file_modified_at = excluded.file_modified_at";

// The path comes last here, so each other column has a number one lower than in kInsertSong: title
// is ?1 instead of ?2. A path without a row changes nothing and raises no error.
constexpr const char* kUpdateSong =
    "UPDATE songs SET title = ?1, artist = ?2, artist_names = ?3, effective_artist_names = ?4, "
    "album = ?5, album_artist = ?6, album_key = ?7, is_various_artists_album = ?8, "
    "collapse_artist_credits = ?9, duration = ?10, cover_thumb_path = ?11, bitrate = ?12, "
    "sample_rate = ?13, bit_depth = ?14, format = ?15, container = ?16, codec = ?17, "
    "file_size = ?18, track_number = ?19, disc_number = ?20, added_at = ?21, "
    "file_modified_at = ?22 WHERE path = ?23";

constexpr const char* kUnknownArtistName = "未知歌手";

// SQLite integers are signed 64-bit, so a value above 2^63 - 1 is held at that maximum; a plain
// cast would turn it negative.
std::int64_t capped(std::uint64_t v) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(std::min(v, kMax));
}

std::optional<std::int64_t> capped(const std::optional<std::uint64_t>& v) {
    if (!v) return std::nullopt;
    return capped(*v);
}

// Binds the 22 columns other than path from `first` on, then path at `path_index`.
void bind_song(sql::Statement& st, const SongRecord& s, int first, int path_index) {
    // The order here must match the column order of both statements. From 2 the title lands on ?2
    // and file_modified_at on ?23; from 1 they land on ?1 and ?22.
    int i = first;
    st.bind(path_index, std::string_view(s.path));
    st.bind(i++, std::string_view(s.title));
    st.bind(i++, std::string_view(s.artist));
    st.bind(i++, std::string_view(encode_name_list(s.artist_names)));
    st.bind(i++, std::string_view(encode_name_list(s.effective_artist_names)));
    st.bind(i++, std::string_view(s.album));
    st.bind(i++, std::string_view(s.album_artist));
    st.bind(i++, std::string_view(s.album_key));
    st.bind(i++, std::int64_t{s.is_various_artists_album ? 1 : 0});
    st.bind(i++, std::int64_t{s.collapse_artist_credits ? 1 : 0});
    st.bind(i++, std::int64_t{s.duration});
    st.bind(i++, s.cover_thumb_path);
    st.bind(i++, std::int64_t{s.bitrate});
    st.bind(i++, std::int64_t{s.sample_rate});
    // Both branches use up one position; without that, format and the columns after it would shift
    // by one.
    if (s.bit_depth) {
        st.bind(i++, std::int64_t{*s.bit_depth});
    } else {
        st.bind_null(i++);
    }
    st.bind(i++, std::string_view(s.format));
    st.bind(i++, s.container);
    st.bind(i++, s.codec);
    st.bind(i++, capped(s.file_size));
    st.bind(i++, s.track_number);
    st.bind(i++, s.disc_number);
    st.bind(i++, capped(s.added_at));
    st.bind(i++, capped(s.file_modified_at));
}

enum class SongWrite { Insert, Update };

// Writes 250 songs as chunks starting at 0, 100 and 200, with 100, 100 and 50 songs. An exception
// leaves the loop, so later chunks are not tried, and done counts committed chunks only.
void write_song_chunks(sql::Connection& conn, const std::vector<SongRecord>& songs, SongWrite mode,
                       std::uint64_t& done, std::uint64_t total, ScanReporter* reporter) {
    const char* what = mode == SongWrite::Insert ? "insert" : "update";
    for (std::size_t start = 0; start < songs.size(); start += kWriteChunkSize) {
        std::size_t count = std::min(kWriteChunkSize, songs.size() - start);
        sql::Transaction tx(conn);
        ArtistIdCache cache;
        std::vector<std::string> paths;
        paths.reserve(count);
        {
            auto st = conn.prepare(mode == SongWrite::Insert ? kInsertSong : kUpdateSong);
            for (std::size_t i = start; i < start + count; ++i) {
                const SongRecord& s = songs[i];
                try {
                    st.reset();
                    if (mode == SongWrite::Insert) {
                        bind_song(st, s, 2, 1);
                    } else {
                        bind_song(st, s, 1, 23);
                    }
                    st.run();
                } catch (const sql::SqliteError& e) {
                    throw CommandError(
                        fmt::format("{} failed for '{}': {}", what, s.path, e.what()));
                }
                paths.push_back(s.path);
            }
        }
        // The insert does not fill in the records' ids, so they come from the table. This has to
        // follow the writes, or new songs would be missing from the map and get no artist links.
        auto ids = fetch_song_ids(conn, paths);
        replace_song_artists(conn, songs.data() + start, count, ids, cache);
        tx.commit();
        done += count;
        if (reporter) {
            reporter->report_writing(done, total);
            std::vector<SongRecord> chunk(songs.begin() + start, songs.begin() + start + count);
            reporter->emit_scan_batch(chunk, {});
        }
    }
}

// Follows the chunking of write_song_chunks. A path that has no row is no error and still counts
// towards done.
void delete_chunks(sql::Connection& conn, const std::vector<std::string>& paths,
                   std::uint64_t& done, std::uint64_t total, ScanReporter* reporter) {
    for (std::size_t start = 0; start < paths.size(); start += kWriteChunkSize) {
        std::size_t count = std::min(kWriteChunkSize, paths.size() - start);
        sql::Transaction tx(conn);
        {
            auto st = conn.prepare("DELETE FROM songs WHERE path = ?1");
            for (std::size_t i = start; i < start + count; ++i) {
                try {
                    st.reset();
                    st.bind(1, std::string_view(paths[i]));
                    st.run();
                } catch (const sql::SqliteError& e) {
                    throw CommandError(
                        fmt::format("delete failed for '{}': {}", paths[i], e.what()));
                }
            }
        }
        tx.commit();
        done += count;
        if (reporter) {
            reporter->report_writing(done, total);
            std::vector<std::string> chunk(paths.begin() + start, paths.begin() + start + count);
            reporter->emit_scan_batch({}, chunk);
        }
    }
}

}  // namespace

// Builds one placeholder per path, so three paths give IN (?, ?, ?). SQLite limits the number of
// parameters in a statement, so long lists have to be split by the caller. A path without a row is
// absent from the result.
std::unordered_map<std::string, std::int64_t> fetch_song_ids(
    sql::Connection& conn, const std::vector<std::string>& paths) {
    std::unordered_map<std::string, std::int64_t> ids;
    if (paths.empty()) return ids;
    std::string query = "SELECT path, id FROM songs WHERE path IN (";
    for (std::size_t i = 0; i < paths.size(); ++i) query += i == 0 ? "?" : ", ?";
    query += ")";
    auto st = conn.prepare(query);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        st.bind(static_cast<int>(i + 1), std::string_view(paths[i]));
    }
    while (st.step()) {
        if (st.type(0) != sql::ColumnType::Text || st.type(1) != sql::ColumnType::Integer) {
            continue;
        }
        ids.insert_or_assign(st.text(0), st.int64(1));
    }
    return ids;
}

// Drops each song's old links and writes them anew, with sort_order as the position in the name
// list from 0. Songs without an entry in ids are skipped. The cache may be shared between calls
// only while the artist rows it names still exist.
void replace_song_artists(sql::Connection& conn, const SongRecord* songs, std::size_t count,
                          const std::unordered_map<std::string, std::int64_t>& ids,
                          ArtistIdCache& cache) {
    if (ids.empty()) return;
    auto unlink = conn.prepare("DELETE FROM song_artists WHERE song_id = ?1");
    auto link = conn.prepare(
        "INSERT INTO song_artists (song_id, artist_id, sort_order) VALUES (?1, ?2, ?3)");
    auto add_artist = conn.prepare(
        "INSERT INTO artists (name) VALUES (?1) "
        "ON CONFLICT(name) DO NOTHING");
    // Looked up after the insert in either case, since DO NOTHING yields no id when the artist
    // exists already.
    auto find_artist = conn.prepare("SELECT id FROM artists WHERE name = ?1 COLLATE NOCASE");
    const std::vector<std::string> unknown{kUnknownArtistName};
    for (std::size_t n = 0; n < count; ++n) {
        const SongRecord& song = songs[n];
        auto it = ids.find(song.path);
        if (it == ids.end()) continue;
        const std::int64_t song_id = it->second;
        unlink.reset();
        unlink.bind(1, song_id).run();
        const auto& names = song.artist_names.empty() ? unknown : song.artist_names;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Names that differ only in case share a key: after ABBA, a song by Abba in the same
            // chunk gets the same artist id without touching the artists table.
            std::string key = unicode_lower(names[i]);
            auto cached = cache.find(key);
            std::int64_t artist_id;
            if (cached != cache.end()) {
                artist_id = cached->second;
            } else {
                add_artist.reset();
                add_artist.bind(1, std::string_view(names[i])).run();
                find_artist.reset();
                find_artist.bind(1, std::string_view(names[i]));
                if (!find_artist.step()) {
                    throw CommandError("Query returned no rows");
                }
                artist_id = find_artist.int64(0);
                cache.emplace(std::move(key), artist_id);
            }
            link.reset();
            link.bind(1, song_id).bind(2, artist_id).bind(3, static_cast<std::int64_t>(i)).run();
        }
    }
}

namespace {

// The log is not copied into the database while the chunks are written: a checkpoint
// between chunks copies the pages the next chunk changes again, each time with a sync. One
// checkpoint at the end copies every page once and empties the log.
class DeferredCheckpoint {
  public:
    // Remembers the connection's checkpoint interval and sets it to 0, which turns automatic
    // checkpoints off. If the interval was already 0 or a statement fails here, pages_ is 0 and
    // the destructor does nothing.
    explicit DeferredCheckpoint(sql::Connection& conn) : conn_(conn) {
        try {
            auto st = conn_.prepare("PRAGMA wal_autocheckpoint");
            if (st.step()) pages_ = st.int64(0);
            if (pages_ > 0) conn_.exec("PRAGMA wal_autocheckpoint = 0");
        } catch (const sql::SqliteError&) {
            pages_ = 0;
        }
    }
    DeferredCheckpoint(const DeferredCheckpoint&) = delete;
    ~DeferredCheckpoint() {
        if (pages_ <= 0) return;
        try {
            // The interval goes back first, so that a failing checkpoint cannot leave automatic
            // checkpoints off. Errors stop here because an exception leaving a destructor ends the
            // program, and this also runs while a failed chunk unwinds.
            conn_.exec(fmt::format("PRAGMA wal_autocheckpoint = {}", pages_));
            conn_.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        } catch (const sql::SqliteError&) {
        }
    }

  private:
    sql::Connection& conn_;
    std::int64_t pages_ = 0;
};

}  // namespace

void save_scan_results(sql::Connection& conn, const std::vector<SongRecord>& new_songs,
                       const std::vector<SongRecord>& updated_songs,
                       const std::vector<std::string>& deleted_paths, ScanReporter* reporter) {
    const std::uint64_t total = new_songs.size() + updated_songs.size() + deleted_paths.size();
    if (reporter) reporter->report_writing(0, total);
    if (total == 0) return;
    // Created after the early return, so an empty diff triggers no checkpoint. It lives past the
    // removal of artists below, whose pages are then part of the final checkpoint.
    DeferredCheckpoint checkpoint(conn);
    // With 120 new, 30 updated and 5 deleted songs the total is 155 and the reports read 0, 100,
    // 120, 150 and 155.
    std::uint64_t done = 0;
    write_song_chunks(conn, new_songs, SongWrite::Insert, done, total, reporter);
    write_song_chunks(conn, updated_songs, SongWrite::Update, done, total, reporter);
    delete_chunks(conn, deleted_paths, done, total, reporter);
    // Runs last, when the links of all chunks are final. A failure is ignored: the songs are
    // already committed, and unused artist rows stay until a later write removes them.
    try {
        conn.exec(
            "DELETE FROM artists WHERE id NOT IN (SELECT DISTINCT artist_id FROM song_artists)");
    } catch (const sql::SqliteError&) {
    }
}

}  // namespace tavro
