#pragma once
// BMP pictures through libavcodec's BMP decoder, as 8-bit samples.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tavro::ffmpeg {

// Rows top to bottom, `bands` samples per pixel: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA.
struct Raster {
    int width = 0;
    int height = 0;
    int bands = 0;
    std::vector<std::uint8_t> samples;
};

// The bytes start with a BMP file header's signature.
bool is_bmp(std::string_view bytes);

struct PictureSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// The sides the header declares, read before any pixel; none when the header is cut short or
// declares no pixels.
std::optional<PictureSize> bmp_declared_size(std::string_view bytes);

// The whole picture; none when it does not decode, or when it has more than `max_pixels`
// pixels (refused before they are decoded).
std::optional<Raster> decode_bmp(std::string_view bytes, std::uint64_t max_pixels);

}  // namespace tavro::ffmpeg
