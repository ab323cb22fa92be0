// Writing the statistics file. Every record writes all of its members in their fixed order,
// except a song identity's track number, which is left out when the song has none.
#include "base/pretty_json_writer.h"
#include "statistics/statistics_file.h"

namespace tavro {

namespace {

// The object stays open after its four fixed members, so that the optional one can still join it
// before end_object(). That is why this helper does not close the object in the same chain as the
// others do.
void write_song_identity(PrettyJsonWriter& w, const PortableSongIdentity& id) {
    w.begin_object()
        .field("title", id.title)
        .field("artist", id.artist)
        .field("album", id.album)
        .field("duration_ms", id.duration_ms);
    // The test is for presence, not for value: a track number that is present but 0 is still
    // written.
    if (id.track_number) w.field("track_number", *id.track_number);
    w.end_object();
}

void write_song_stats(PrettyJsonWriter& w, const PortableSongStats& s) {
    w.begin_object()
        .field("play_count", s.play_count)
        .field("play_time_ms", s.play_time_ms)
        .field("full_play_count", s.full_play_count)
        .field("skip_count", s.skip_count)
        .field("first_played_at", s.first_played_at)
        .field("last_played_at", s.last_played_at)
        .end_object();
}

void write_global_stats(PrettyJsonWriter& w, const PortableGlobalStats& g) {
    w.begin_object()
        .field("total_play_count", g.total_play_count)
        .field("total_play_time_ms", g.total_play_time_ms)
        .field("first_played_at", g.first_played_at)
        .field("last_played_at", g.last_played_at)
        .end_object();
}

// Writes exactly one JSON value, so the caller must have written the key it belongs to. The lists
// keep the order they have in the payload, with no sorting here, and an empty list still gives its
// key with an empty array.
void write_payload(PrettyJsonWriter& w, const PortableStatisticsPayload& p) {
    w.begin_object();
    w.key("global");
    write_global_stats(w, p.global);
    w.key("songs").begin_array();
    for (const auto& e : p.songs) {
        // The helpers open an object without naming it, so each key has to be written just before
        // the helper that supplies its value.
        w.begin_object().key("song_identity");
        write_song_identity(w, e.song_identity);
        w.key("song_stats");
        write_song_stats(w, e.song_stats);
        w.end_object();
    }
    w.end_array();
    w.key("daily").begin_array();
    for (const auto& d : p.daily) {
        w.begin_object()
            .field("date", d.date)
            .field("play_count", d.play_count)
            .field("play_time_ms", d.play_time_ms)
            .field("unique_songs", d.unique_songs)
            .field("unique_artists", d.unique_artists)
            .end_object();
    }
    w.end_array();
    w.key("hourly").begin_array();
    for (const auto& h : p.hourly) {
        w.begin_object()
            .field("hour", h.hour)
            .field("play_count", h.play_count)
            .field("play_time_ms", h.play_time_ms)
            .end_object();
    }
    w.end_array();
    w.key("recent_plays").begin_array();
    for (const auto& r : p.recent_plays) {
        w.begin_object()
            .field("played_at", r.played_at)
            .field("title", r.title)
            .field("artist", r.artist)
            .field("album", r.album)
            .field("duration_ms", r.duration_ms)
            .field("listened_ms", r.listened_ms)
            .field("is_full_play", r.is_full_play)
            .field("is_skip", r.is_skip)
            .end_object();
    }
    w.end_array();
    w.end_object();
}

}  // namespace

std::string encode_statistics_export(const PortableStatisticsExport& file) {
    // The reservation below is an estimate of the final text: 100 songs, 30 days and 50 recent
    // plays ask for 4096 + 48000 + 5100 + 15000 = 72196 bytes. The hourly rows have no term of
    // their own; they share the fixed 4096 with the header fields and the global figures.
    PrettyJsonWriter w;
    // About 450 bytes per song entry at its depth; the rest is small beside it.
    w.reserve(4096 + file.stats.songs.size() * 480 + file.stats.daily.size() * 170 +
              file.stats.recent_plays.size() * 300);
    w.begin_object()
        .field("format", file.format)
        .field("version", file.version)
        .field("exported_at", file.exported_at)
        .field("app_version", file.app_version)
        .field("export_id", file.export_id)
        .field("library_fingerprint", file.library_fingerprint);
    w.key("stats");
    write_payload(w, file.stats);
    w.end_object();
    // The writer is given up as an rvalue, so w must not be used after this line.
    return std::move(w).str();
}

}  // namespace tavro
