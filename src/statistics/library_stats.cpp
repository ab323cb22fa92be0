/*
 * Computes the library totals with several passes over songs, and holds the rules that sort a song
 * by codec, container and format. Sums come straight from SQL, while names and lossless songs are
 * counted row by row because their tests are C++ functions. The text rules lower-case their input
 * before comparing it with fixed lower-case names.
 */
#include "statistics/library_stats.h"

#include <initializer_list>

#include "base/errors.h"
#include "statistics/behavior_stats.h"
#include "statistics/stat_tables.h"
#include "support/icu/unicode_text.h"

namespace tavro {

namespace {

// Compares exactly, so callers pass text that is already lower-cased.
bool one_of(std::string_view s, std::initializer_list<std::string_view> names) {
    for (auto n : names) {
        if (s == n) return true;
    }
    return false;
}

// The distinct names of the statement that are not placeholders; unreadable rows are passed
// over and a stepping error ends the count.
std::int64_t count_known_names(sql::Connection& conn, const char* distinct_names) {
    auto st = conn.prepare(distinct_names);
    std::int64_t n = 0;
    while (st.next_row()) {
        try {
            if (!is_unknown_name(st.read_text_required(0))) ++n;
        } catch (const sql::RowError&) {
        }
    }
    return n;
}

// The member pointer selects the column reader, which lets text and integer columns share one
// handler. An unreadable value becomes nullopt, just like a missing one.
template <class T>
std::optional<T> readable(const sql::Statement& st, int col,
                          std::optional<T> (sql::Statement::*read)(int) const) {
    try {
        return (st.*read)(col);
    } catch (const sql::RowError&) {
        return std::nullopt;
    }
}

}  // namespace

bool is_lossless_format(const std::optional<std::string>& codec, std::string_view format) {
    // A codec that is present decides alone: an empty codec with format "flac" is not lossless,
    // while no codec with format "flac" is.
    auto name = unicode_lower(codec ? std::string_view(*codec) : format);
    return one_of(name, {"wv", "aif", "ape", "dsd", "pcm", "wav", "aiff", "alac", "flac"});
}

std::string_view format_category(const std::optional<std::string>& container,
                                 const std::optional<std::string>& codec, std::string_view format) {
    // A missing codec becomes empty text, matches none of the names and leaves the decision to the
    // container. Codec "pcm" in container "wav" takes the same path and gives "wav".
    const auto c = unicode_lower(codec.value_or(""));
    if (c == "mp3") return "mp3";
    if (c == "aac") return "aac";
    if (c == "vorbis") return "ogg";
    if (c == "flac") return "flac";
    if (c == "alac") return "alac";
    const auto box = unicode_lower(container.value_or(""));
    if (box == "wav") return "wav";
    if (box == "ogg") return "ogg";
    // ALAC in an mp4 container was already caught by its codec, so only an absent or unlisted
    // codec gets this far.
    if (box == "mp4") return "aac";
    if (box == "aiff") return "aiff";
    const auto f = unicode_lower(format);
    if (f == "mp3") return "mp3";
    if (f == "wav") return "wav";
    if (one_of(f, {"aif", "aiff"})) return "aiff";
    if (one_of(f, {"aac", "m4a", "m4b", "mp4"})) return "aac";
    if (one_of(f, {"ogg", "oga"})) return "ogg";
    if (f == "flac") return "flac";
    if (f == "alac") return "alac";
    return "other";
}

std::int64_t count_songs_added_since(sql::Connection& conn, std::int64_t since) {
    auto st = conn.prepare("SELECT COUNT(*) FROM songs WHERE added_at >= ?1");
    st.bind(1, since);
    if (!st.step()) throw sql::SqliteError(SQLITE_DONE, "Query returned no rows");
    return read_integer_column(st, 0, "COUNT(*)");
}

LibraryStats get_library_stats(sql::Connection& conn, std::int64_t now) {
    LibraryStats stats;
    {
        // SUM over no rows is NULL; COALESCE makes an empty library report 0.
        auto st = conn.prepare(
            "SELECT COUNT(*), COALESCE(SUM(duration), 0), COALESCE(SUM(file_size), 0) FROM songs");
        if (!st.step()) throw sql::SqliteError(SQLITE_DONE, "Query returned no rows");
        stats.total_songs = read_integer_column(st, 0, "COUNT(*)");
        stats.total_duration = read_integer_column(st, 1, "COALESCE(SUM(duration), 0)");
        stats.total_file_size = read_integer_column(st, 2, "COALESCE(SUM(file_size), 0)");
    }
    stats.album_count = count_known_names(
        conn, "SELECT DISTINCT album FROM songs WHERE album IS NOT NULL AND album != ''");
    stats.artist_count = count_known_names(
        conn, "SELECT DISTINCT artist FROM songs WHERE artist IS NOT NULL AND artist != ''");
    {
        auto st = conn.prepare("SELECT format, codec, bit_depth, sample_rate FROM songs");
        while (st.next_row()) {
            auto format = readable(st, 0, &sql::Statement::read_text).value_or("");
            auto codec = readable(st, 1, &sql::Statement::read_text);
            auto bit_depth = readable(st, 2, &sql::Statement::read_int);
            auto sample_rate = readable(st, 3, &sql::Statement::read_int).value_or(0);
            if (!is_lossless_format(codec, format)) continue;
            ++stats.lossless_count;
            // hires_count is a subset of lossless_count: a 24-bit, 96000 Hz FLAC raises both, a
            // 16-bit one only the first.
            if (bit_depth && *bit_depth >= 24 && sample_rate >= 48000) ++stats.hires_count;
        }
    }
    try {
        // A rolling window of 30 days back from now, not the calendar month. A CommandError here
        // costs only this figure; the totals gathered above are still returned.
        stats.this_month_added = count_songs_added_since(conn, now - kRecentlyAddedSeconds);
    } catch (const CommandError&) {
        stats.this_month_added = 0;
    }
    return stats;
}

}  // namespace tavro
