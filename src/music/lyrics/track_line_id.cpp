/*
 * Builds a line id's text front to back in a buffer the caller owns, so comparing ids with text
 * needs no allocation; the string form copies that result.
 */
#include "music/lyrics/track_line_id.h"

#include <charconv>
#include <cstring>

namespace tavro::lyrics {

namespace {

std::string_view kind_name(TrackLineKind kind) {
    switch (kind) {
        case TrackLineKind::Main:
            return "main";
        case TrackLineKind::Translation:
            return "translation";
        case TrackLineKind::Roman:
            return "roman";
    }
    return "main";
}

}  // namespace

// The view points into `buffer` and ends with it. The longest id takes 7 + 10 + 1 + 11 = 29 of the
// 32 bytes, so the number always fits.
std::string_view TrackLineId::text(Buffer& buffer) const {
    constexpr std::string_view kPrefix = "parsed:";
    char* at = buffer.data();
    std::memcpy(at, kPrefix.data(), kPrefix.size());
    at += kPrefix.size();
    at = std::to_chars(at, buffer.data() + buffer.size(), reader_line).ptr;
    *at++ = ':';
    const std::string_view name = kind_name(kind);
    std::memcpy(at, name.data(), name.size());
    at += name.size();
    return {buffer.data(), static_cast<std::size_t>(at - buffer.data())};
}

std::string TrackLineId::str() const {
    Buffer buffer;
    return std::string(text(buffer));
}

}  // namespace tavro::lyrics
