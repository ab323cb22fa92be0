#pragma once
// The image library behind the cover cache: decoding of a fixed set of raster formats
// with size caps, resampling and JPEG/PNG encoding. Wraps libvips.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _VipsImage VipsImage;

namespace tavro::image {

// Pictures above either cap are refused before their pixels are decoded.
inline constexpr std::uint64_t kMaxPixels = 64ull << 20;
inline constexpr std::uint64_t kMaxDecodedBytes = 512ull << 20;

enum class Kernel { Triangle, Lanczos3 };

class Image {
  public:
    Image(VipsImage* img, std::shared_ptr<const std::string> source);
    Image(Image&& o) noexcept;
    Image& operator=(Image&&) = delete;
    Image(const Image&) = delete;
    ~Image();

    int width() const;
    int height() const;
    VipsImage* get() const { return img_; }
    const std::shared_ptr<const std::string>& source() const { return source_; }

  private:
    VipsImage* img_;
    // The loaders read lazily from the caller's bytes; keep them alive with the image.
    std::shared_ptr<const std::string> source_;
};

// The loader that the bytes' signature selects, when it is one we accept: JPEG, PNG,
// TIFF, GIF or WebP. Anything else (SVG, PDF, the catch-all loaders) gives none.
std::optional<std::string> allowed_loader(std::string_view bytes);

enum class DecodeStatus { Ok, Failed, Refused };
struct Decoded {
    DecodeStatus status = DecodeStatus::Failed;
    std::optional<Image> image;
};

// Reads the header only. Refused: a format outside the accepted set, or a picture over
// the caps. Failed: bytes that no loader recognises, or a bad header.
Decoded decode(std::string_view bytes);

// An image over 8-bit samples that another decoder made (rows top to bottom, 1 or 2 bands
// grey, 3 or 4 RGB); `source` is the encoded picture, kept with it. Refused over the caps.
Decoded from_samples(std::vector<std::uint8_t> samples, int width, int height, int bands,
                     std::shared_ptr<const std::string> source);

// True when the bytes are an accepted picture whose pixels all decode.
bool decodes_fully(std::string_view bytes);

// A JPEG decoded again at the largest scale 1/2, 1/4 or 1/8 whose sides stay at least
// min_width x min_height, so that big covers are not decoded in full only to be shrunk.
// Other formats, or no such scale, give the image itself.
Image shrink_on_load(const Image& img, int min_width, int min_height);

// Scales to exactly width x height.
std::optional<Image> resize(const Image& img, int width, int height, Kernel kernel);

// 8-bit grey or RGB JPEG at the given quality; none when the pixels fail to decode.
std::optional<std::string> encode_jpeg(const Image& img, int quality);
// PNG with the encoder's default settings.
std::optional<std::string> encode_png(const Image& img);

}  // namespace tavro::image
