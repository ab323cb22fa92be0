#pragma once
// The id of a track line, "parsed:<reader line>:<kind>", kept as its two parts: every line has
// one, and as text most would pass the short-string size and cost an allocation each.
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace tavro::lyrics {

enum class TrackLineKind : std::uint8_t { Main, Translation, Roman };

struct TrackLineId {
    std::uint32_t reader_line = 0;  // the 64 MiB cap leaves far fewer lines
    TrackLineKind kind = TrackLineKind::Main;

    // Room for "parsed:", ten digits, ':' and the longest kind.
    using Buffer = std::array<char, 32>;
    // The text, written into `buffer`.
    std::string_view text(Buffer& buffer) const;
    std::string str() const;

    friend bool operator==(const TrackLineId& a, const TrackLineId& b) = default;
    friend bool operator==(const TrackLineId& id, std::string_view text) {
        Buffer buffer;
        return id.text(buffer) == text;
    }
    friend std::ostream& operator<<(std::ostream& os, const TrackLineId& id) {
        return os << id.str();
    }
};

}  // namespace tavro::lyrics
