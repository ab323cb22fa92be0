#pragma once
// The scanner's one song type, as stored in the songs table and sent to the front end.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

class JsonWriter;

struct SongRecord {
    std::optional<std::int64_t> id;
    std::string name;
    std::string title;
    std::string path;
    std::string artist;
    std::vector<std::string> artist_names;
    std::vector<std::string> effective_artist_names;
    std::string album;
    std::string album_artist;
    std::string album_key;
    bool is_various_artists_album = false;
    bool collapse_artist_credits = false;
    std::uint32_t duration = 0;
    std::optional<std::string> cover_thumb_path;
    std::uint32_t bitrate = 0;
    std::uint32_t sample_rate = 0;
    std::optional<std::uint8_t> bit_depth;
    std::string format;
    std::optional<std::string> container;
    std::optional<std::string> codec;
    std::uint64_t file_size = 0;
    std::optional<std::string> track_number;
    std::optional<std::string> disc_number;
    std::optional<std::uint64_t> added_at;
    std::optional<std::uint64_t> file_modified_at;

    // The 25 keys in declared order.
    void write_json(JsonWriter& w) const;
};

}  // namespace tavro
