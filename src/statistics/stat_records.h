/*
 * Plain value records with member-wise equality and no checks of their own. Portable records go to
 * StatTableWriter, which merges their counts into the stored rows, and the read functions return
 * the stored state in the same types. The remaining records write themselves as JSON objects, and
 * BehaviorStats nests the three Top records in its lists.
 */
#pragma once
// The records that the statistics tables are written from and read into (the statistics file
// carries the same ones), and the records that the dashboard commands answer with.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "statistics/song_identity.h"

namespace tavro {

// Given to upsert_song_stats these counts are what to add, while read_song_stats returns the
// stored sums; writing back what was read would double them.
struct PortableSongStats {
    std::int64_t play_count = 0;
    std::int64_t play_time_ms = 0;
    std::int64_t full_play_count = 0;
    std::int64_t skip_count = 0;
    // Times are text, and upsert_song_stats keeps the smaller first and the larger last one by
    // comparing that text, so their format has to sort in time order. None leaves a stored time as
    // it is.
    std::optional<std::string> first_played_at;
    std::optional<std::string> last_played_at;

    bool operator==(const PortableSongStats&) const = default;
};

struct PortableSongStatsEntry {
    PortableSongIdentity song_identity;
    PortableSongStats song_stats;

    bool operator==(const PortableSongStatsEntry&) const = default;
};

// read_global_stats returns these defaults, zeros and no times, when the table has no row yet.
struct PortableGlobalStats {
    std::int64_t total_play_count = 0;
    std::int64_t total_play_time_ms = 0;
    std::optional<std::string> first_played_at;
    std::optional<std::string> last_played_at;

    bool operator==(const PortableGlobalStats&) const = default;
};

// Two records for one date add up in plays and time, but upsert_daily_stats keeps the larger
// unique count, since the same song may be in both.
struct PortableDailyStats {
    std::string date;
    std::int64_t play_count = 0;
    std::int64_t play_time_ms = 0;
    std::int64_t unique_songs = 0;
    std::int64_t unique_artists = 0;

    bool operator==(const PortableDailyStats&) const = default;
};

struct PortableHourlyStats {
    // 0 to 23; read_hourly_stats leaves out stored rows beyond that range.
    std::int64_t hour = 0;
    std::int64_t play_count = 0;
    std::int64_t play_time_ms = 0;

    bool operator==(const PortableHourlyStats&) const = default;
};

// played_at, title, artist and duration_ms decide whether two plays are the same one (see
// recent_dedupe_key); the other fields may differ without making a new entry.
struct PortableRecentPlay {
    std::string played_at;
    std::string title;
    std::string artist;
    std::string album;
    std::int64_t duration_ms = 0;
    std::int64_t listened_ms = 0;
    bool is_full_play = false;
    bool is_skip = false;

    bool operator==(const PortableRecentPlay&) const = default;
};

struct TopSongEntry {
    std::string song_path;
    std::int64_t play_count = 0;
    std::int64_t value = 0;

    bool operator==(const TopSongEntry&) const = default;
    void write_json(JsonWriter& w) const {
        w.begin_object()
            .field("song_path", song_path)
            .field("play_count", play_count)
            .field("value", value)
            .end_object();
    }
};

struct TopArtistEntry {
    std::string artist;
    std::int64_t play_count = 0;

    bool operator==(const TopArtistEntry&) const = default;
    void write_json(JsonWriter& w) const {
        w.begin_object().field("artist", artist).field("play_count", play_count).end_object();
    }
};

struct TopAlbumEntry {
    std::string album;
    std::int64_t play_count = 0;

    bool operator==(const TopAlbumEntry&) const = default;
    void write_json(JsonWriter& w) const {
        w.begin_object().field("album", album).field("play_count", play_count).end_object();
    }
};

struct BehaviorStats {
    std::int64_t total_plays = 0;
    std::int64_t total_duration = 0;  // seconds
    std::vector<TopSongEntry> top_songs;
    std::vector<TopSongEntry> top_songs_by_duration;
    std::vector<TopArtistEntry> top_artists;
    std::vector<TopAlbumEntry> top_albums;
    std::array<std::int64_t, 24> hour_distribution{};
    std::array<std::int64_t, 7> recent_activity{};  // seconds; index 6 is the newest day

    bool operator==(const BehaviorStats&) const = default;
    void write_json(JsonWriter& w) const {
        w.begin_object()
            .field("total_plays", total_plays)
            .field("total_duration", total_duration)
            .field("top_songs", top_songs)
            .field("top_songs_by_duration", top_songs_by_duration)
            .field("top_artists", top_artists)
            .field("top_albums", top_albums);
        // Both arrays are written in full, zeros included, so a reader can rely on 24 and 7
        // numbers. The object stays open until the second one is done.
        w.key("hour_distribution").begin_array();
        for (auto n : hour_distribution) w.value(n);
        w.end_array();
        w.key("recent_activity").begin_array();
        for (auto n : recent_activity) w.value(n);
        w.end_array();
        w.end_object();
    }
};

struct LibraryStats {
    std::int64_t total_songs = 0;
    std::int64_t total_duration = 0;   // seconds
    std::int64_t total_file_size = 0;  // bytes
    std::int64_t album_count = 0;
    std::int64_t artist_count = 0;
    std::int64_t lossless_count = 0;
    std::int64_t hires_count = 0;
    std::int64_t this_month_added = 0;

    bool operator==(const LibraryStats&) const = default;
    void write_json(JsonWriter& w) const {
        w.begin_object()
            .field("total_songs", total_songs)
            .field("total_duration", total_duration)
            .field("total_file_size", total_file_size)
            .field("album_count", album_count)
            .field("artist_count", artist_count)
            .field("lossless_count", lossless_count)
            .field("hires_count", hires_count)
            .field("this_month_added", this_month_added)
            .end_object();
    }
};

// The JSON names are camelCase here, unlike those of the other records, and playedAt drops the
// unit from its name: it is still in milliseconds.
struct RecentHistoryEntry {
    std::string song_path;
    std::int64_t played_at_ms = 0;

    bool operator==(const RecentHistoryEntry&) const = default;
    void write_json(JsonWriter& w) const {
        w.begin_object().field("songPath", song_path).field("playedAt", played_at_ms).end_object();
    }
};

}  // namespace tavro
