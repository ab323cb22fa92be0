/*
 * Decodes cover pictures, sending BMP data through FFmpeg and everything else to the image
 * library. Both entry points pick the route from the bytes, not from a file name.
 */
#include "music/cover_image.h"

#include <memory>

#include "base/regular_file.h"
#include "support/ffmpeg/bmp_picture.h"

namespace tavro {

namespace {

// The widest sample layout a BMP decodes to: RGBA, one byte each.
constexpr std::uint64_t kBmpBytesPerPixel = 4;

image::Decoded decode_bmp_cover(std::string_view bytes) {
    auto size = ffmpeg::bmp_declared_size(bytes);
    if (!size) return {};
    const std::uint64_t pixels = size->width * size->height;
    // The declared size is checked before any pixel is decoded, so an oversized picture costs no
    // large buffer. Each side is also tested alone, so a huge side is refused whatever the product
    // comes to.
    if (size->width > image::kMaxPixels || size->height > image::kMaxPixels ||
        pixels > image::kMaxPixels || pixels * kBmpBytesPerPixel > image::kMaxDecodedBytes) {
        return {image::DecodeStatus::Refused, std::nullopt};
    }
    auto raster = ffmpeg::decode_bmp(bytes, image::kMaxPixels);
    if (!raster) return {};
    return image::from_samples(std::move(raster->samples), raster->width, raster->height,
                               raster->bands, std::make_shared<const std::string>(bytes));
}

}  // namespace

image::Decoded decode_cover_image(std::string_view bytes) {
    if (ffmpeg::is_bmp(bytes)) return decode_bmp_cover(bytes);
    return image::decode(bytes);
}

bool cover_file_decodes(const std::string& path) {
    auto read = read_regular_file(path, image::kMaxDecodedBytes);
    if (!read || read.bytes.empty()) return false;
    // The BMP route has already decoded the pixels, so having an image is proof enough.
    if (ffmpeg::is_bmp(read.bytes)) return decode_bmp_cover(read.bytes).image.has_value();
    return image::decodes_fully(read.bytes);
}

}  // namespace tavro
