#pragma once
// Who a played song is, and the text keys that listening statistics are kept under. Keys join
// normalised words with '|' and are never escaped.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

struct SongIdentity {
    std::string title;
    std::string artist;
    std::string album;
    std::int64_t duration_ms = 0;
    std::optional<std::int64_t> track_number;

    bool operator==(const SongIdentity&) const = default;
};
// The identity under the name that the statistics file carries.
using PortableSongIdentity = SongIdentity;

// Trimmed, lower-cased by Unicode rules, inner White_Space runs folded to one blank.
std::string normalize_stat_key(std::string_view text);

// Title trimmed, else the file stem of the path, else "Unknown"; artist and album trimmed;
// a negative duration raised to 0.
SongIdentity build_song_identity(std::string_view title, std::string_view artist,
                                 std::string_view album, std::int64_t duration_ms,
                                 std::optional<std::int64_t> track_number, std::string_view path);

// The leading ASCII digits before the first '/' or '\'; none without digits or beyond i64.
std::optional<std::int64_t> parse_track_number(const std::optional<std::string>& text);

// title|artist|album|duration: the key of song_stats and of the daily song sets.
std::string make_song_identity_key(const SongIdentity& id);
// title|artist|duration.
std::string loose_identity_key(const SongIdentity& id);
// title|duration.
std::string title_duration_key(const SongIdentity& id);

// The keys of an identity whose words are already normalised.
struct IdentityWords {
    std::string title;
    std::string artist;
    std::string album;
    std::int64_t duration_ms = 0;  // raised to 0

    static IdentityWords of(const SongIdentity& id);
    std::string strict_key() const;
    std::string loose_key() const;
    std::string title_key() const;
};

}  // namespace tavro
