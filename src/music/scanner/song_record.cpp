/*
 * Writes a SongRecord as one JSON object whose keys are fixed strings, apart from the member
 * names, so renaming a member leaves the front end's keys unchanged.
 */
#include "music/scanner/song_record.h"

#include "base/json_writer.h"

namespace tavro {

void SongRecord::write_json(JsonWriter& w) const {
    // bit_depth is a std::uint8_t, in practice a character type, so it is widened to unsigned to
    // be handled as a number: 24 stays 24. A missing depth stays missing.
    std::optional<unsigned> depth;
    if (bit_depth) depth = *bit_depth;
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
        .field("bit_depth", depth)
        .field("format", format)
        .field("container", container)
        .field("codec", codec)
        .field("file_size", file_size)
        .field("track_number", track_number)
        .field("disc_number", disc_number)
        .field("added_at", added_at)
        .field("file_modified_at", file_modified_at)
        .end_object();
}

}  // namespace tavro
