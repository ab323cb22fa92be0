#pragma once
// Position arithmetic shared by the progress read, seeks and device switches.
#include <cmath>
#include <cstdint>
#include <limits>

#include "player/types.h"

namespace tavro {

// Seconds played: p / (r * c), 0 when the rate or the channel count is 0.
inline double playback_seconds(std::uint64_t p, std::uint32_t r, std::uint32_t c) {
    if (r == 0 || c == 0) return 0.0;
    std::uint64_t per_second = static_cast<std::uint64_t>(r) * c;
    return static_cast<double>(p) / static_cast<double>(per_second);
}

inline double playback_seconds(const PlaybackShared& s) {
    std::uint64_t p = s.position_samples.load();
    std::uint32_t r = s.sample_rate.load();
    std::uint32_t c = s.channels.load();
    return playback_seconds(p, r, c);
}

// round-half-away(t * r * c), saturated to the unsigned 64-bit range.
inline std::uint64_t position_count(double t, std::uint32_t r, std::uint32_t c) {
    double x = std::round(t * static_cast<double>(r) * static_cast<double>(c));
    if (!(x > 0)) return 0;
    if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

// A seek target: the time when above 0, else 0 (not-a-number included).
inline double clamp_seek_time(double t) {
    return t > 0 ? t : 0.0;
}

}  // namespace tavro
