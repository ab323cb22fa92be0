/*
 * Turns picture bytes or raw samples into libvips images, resizes them and encodes them as JPEG or
 * PNG. Bytes are sniffed for a loader, matched against a fixed table, loaded, then held to size
 * caps. libvips works lazily: pixels are pulled when an image is encoded or averaged, so an Image
 * shares ownership of its source bytes, and damage may surface only then. The library is started
 * by sniffing or by building from samples, which comes before any Image exists.
 */
#include "support/vips/image.h"

#include <mutex>
#include <stdexcept>
#include <utility>

#include "support/vips/library.h"

namespace tavro::image {

namespace {

// If the start throws, the once_flag stays unset and the next call tries again.
void ensure_started() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!library())
            throw std::runtime_error("libvips cannot start: " + dl::Opened<Library>::error());
        const Library& v = api();
        // Current minus age names the binary interface, so the loaded library may be newer than
        // the headers as long as this matches: 60 - 18 and 58 - 16 both give 42.
        if (v.vips_version(3) - v.vips_version(5) != VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE ||
            v.vips_init("tavro-player") != 0)
            throw std::runtime_error("libvips cannot start");
        // Pictures come from song files: no operation cache holding them, and no
        // loaders that reach beyond plain raster formats.
        api().vips_cache_set_max(0);
        api().vips_block_untrusted_set(TRUE);
    });
}

using BufferLoader = int (*)(void*, size_t, VipsImage**, ...);
using LoaderEntry = BufferLoader Library::*;

// Pairs a loader's class name with a pointer to a member of the Library table, because the
// function's address is known only once the library is loaded.
struct AllowedLoader {
    const char* name;
    LoaderEntry load;
};

// A loader missing from this table is refused. PNG and GIF have two rows each, as the class name
// depends on which decoder libvips was built with while the load function is the same.
const AllowedLoader kLoaders[] = {
    {"VipsForeignLoadJpegBuffer", &Library::vips_jpegload_buffer},
    {"VipsForeignLoadPngBuffer", &Library::vips_pngload_buffer},
    {"VipsForeignLoadSpngBuffer", &Library::vips_pngload_buffer},
    {"VipsForeignLoadTiffBuffer", &Library::vips_tiffload_buffer},
    {"VipsForeignLoadNsgifBuffer", &Library::vips_gifload_buffer},
    {"VipsForeignLoadGifBuffer", &Library::vips_gifload_buffer},
    {"VipsForeignLoadWebpBuffer", &Library::vips_webpload_buffer},
};

// The sniffed loader's name, or none when no loader recognises the bytes.
std::optional<std::string> sniff(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    ensure_started();
    const char* name = api().vips_foreign_find_load_buffer(bytes.data(), bytes.size());
    // A failed search leaves text in the library's error buffer, which would otherwise mix into
    // later messages.
    api().vips_error_clear();
    if (!name) return std::nullopt;
    return std::string(name);
}

const AllowedLoader* allowed(const std::string& name) {
    for (const auto& l : kLoaders) {
        if (name == l.name) return &l;
    }
    return nullptr;
}

struct Unref {
    void operator()(VipsImage* i) const { g_object_unref(i); }
};
using Owned = std::unique_ptr<VipsImage, Unref>;

// Runs one vips operation; a failure clears the library's error buffer.
template <class F>
Owned run(F&& f) {
    VipsImage* out = nullptr;
    if (f(&out) != 0) {
        api().vips_error_clear();
        return nullptr;
    }
    return Owned(out);
}

Owned to_displayable(VipsImage* in) {
    // The input is borrowed, so a reference is taken for the Owned to give back.
    g_object_ref(in);
    Owned cur(in);
    VipsInterpretation interp = api().vips_image_guess_interpretation(cur.get());
    if (interp == VIPS_INTERPRETATION_CMYK) {
        cur = run([&](VipsImage** o) {
            return api().vips_colourspace(cur.get(), o, VIPS_INTERPRETATION_sRGB, nullptr);
        });
    } else if (api().vips_image_get_format(cur.get()) != VIPS_FORMAT_UCHAR &&
               api().vips_image_get_format(cur.get()) != VIPS_FORMAT_USHORT) {
        // Other formats, such as float, are clipped to 8 bits without scaling: 300 becomes 255.
        // 16-bit images stay as they are for the encoders to handle.
        cur = run([&](VipsImage** o) {
            return api().vips_cast(cur.get(), o, VIPS_FORMAT_UCHAR, "shift", FALSE, nullptr);
        });
    }
    return cur;
}

bool within_caps(std::uint64_t w, std::uint64_t h, std::uint64_t px_bytes) {
    // The pixel cap is tested before multiplying by the pixel size. A 4000 x 3000 image at 3 bytes
    // per pixel counts as 12,000,000 pixels and 36,000,000 bytes.
    return w > 0 && h > 0 && w * h <= kMaxPixels && w * h * px_bytes <= kMaxDecodedBytes;
}

void release_samples(VipsObject*, gpointer samples) {
    delete static_cast<std::vector<std::uint8_t>*>(samples);
}

std::optional<std::string> take_buffer(void* buf, size_t len) {
    std::string out(static_cast<const char*>(buf), len);
    // libvips allocates the buffer with GLib, so g_free must release it.
    g_free(buf);
    return out;
}

}  // namespace

// Takes over the caller's reference to the image; a caller that wants to keep its own must add one
// first.
Image::Image(VipsImage* img, std::shared_ptr<const std::string> source)
    : img_(img), source_(std::move(source)) {}
// The moved-from Image has no picture left, so its width() and height() must not be called.
Image::Image(Image&& o) noexcept : img_(std::exchange(o.img_, nullptr)), source_(o.source_) {}
Image::~Image() {
    if (img_) g_object_unref(img_);
}
int Image::width() const {
    return api().vips_image_get_width(img_);
}
int Image::height() const {
    return api().vips_image_get_height(img_);
}

std::optional<std::string> allowed_loader(std::string_view bytes) {
    auto name = sniff(bytes);
    if (!name || !allowed(*name)) return std::nullopt;
    return name;
}

// Gives a default Decoded when the bytes are not recognised or fail to load, and Refused when the
// loader is not in the table or the size is over the caps.
Decoded decode(std::string_view bytes) {
    auto name = sniff(bytes);
    if (!name) return {};
    const AllowedLoader* loader = allowed(*name);
    if (!loader) return {DecodeStatus::Refused, std::nullopt};
    // The loader reads from this buffer whenever pixels are needed, so it needs a copy that lives
    // as long as the image.
    auto source = std::make_shared<const std::string>(bytes);
    VipsImage* raw = nullptr;
    if ((api().*(loader->load))(const_cast<char*>(source->data()), source->size(), &raw, "access",
                                VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_ERROR,
                                nullptr) != 0) {
        api().vips_error_clear();
        return {};
    }
    // Wrapped before the size check, so that a refusal releases it; raw stays usable while img
    // lives.
    Image img(raw, std::move(source));
    std::uint64_t w = static_cast<std::uint64_t>(img.width());
    std::uint64_t h = static_cast<std::uint64_t>(img.height());
    // Bytes per pixel: four bands of 16 bits give 4 * 2 = 8.
    std::uint64_t px_bytes = static_cast<std::uint64_t>(api().vips_image_get_bands(raw)) *
                             api().vips_format_sizeof(api().vips_image_get_format(raw));
    if (!within_caps(w, h, px_bytes)) return {DecodeStatus::Refused, std::nullopt};
    return {DecodeStatus::Ok, std::move(img)};
}

Decoded from_samples(std::vector<std::uint8_t> samples, int width, int height, int bands,
                     std::shared_ptr<const std::string> source) {
    if (bands < 1 || bands > 4 || width <= 0 || height <= 0) return {};
    auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    if (!within_caps(w, h, static_cast<std::uint64_t>(bands))) {
        return {DecodeStatus::Refused, std::nullopt};
    }
    // The size must match exactly, as libvips would read past a short buffer: 2 x 2 with 3 bands
    // needs 12 samples.
    if (samples.size() != w * h * static_cast<std::uint64_t>(bands)) return {};
    ensure_started();
    // The image reads the samples where they are; they go when it is closed.
    auto* kept = new std::vector<std::uint8_t>(std::move(samples));
    VipsImage* raw = api().vips_image_new_from_memory(kept->data(), kept->size(), width, height,
                                                      bands, VIPS_FORMAT_UCHAR);
    if (!raw) {
        // No image exists to emit "postclose", so the samples are freed here.
        delete kept;
        api().vips_error_clear();
        return {};
    }
    // From here the image owns the samples. They are freed when its last reference goes, which may
    // be after the Image wrapper is gone if a pipeline still uses it.
    g_signal_connect(raw, "postclose", G_CALLBACK(release_samples), kept);
    // One or two bands are grey, with or without alpha; three or four are colour.
    raw->Type = bands <= 2 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
    return {DecodeStatus::Ok, Image(raw, std::move(source))};
}

// Loads the JPEG again from its source bytes at a reduced size, which saves decoding pixels that a
// later resize would drop. The source must not be null, and img should be as decoded: earlier
// changes to its pixels are not carried over. Other formats and failed loads give back the same
// picture.
Image shrink_on_load(const Image& img, int min_width, int min_height) {
    auto same = [&] {
        g_object_ref(img.get());
        return Image(img.get(), img.source());
    };
    const std::string& bytes = *img.source();
    auto name = sniff(bytes);
    if (!name || *name != "VipsForeignLoadJpegBuffer") return same();
    // The loader rounds scaled sides down.
    auto scaled = [](int side, int shrink) { return side / shrink; };
    int shrink = 8;
    // Picks the largest of 8, 4 and 2 that keeps both sides at or above the minimum. For 3000 x
    // 2000 and a minimum of 600 x 600, 8 gives 375 x 250, 4 gives 750 x 500, and 2 gives 1500 x
    // 1000, which fits.
    while (shrink > 1 &&
           (scaled(img.width(), shrink) < min_width || scaled(img.height(), shrink) < min_height)) {
        shrink /= 2;
    }
    if (shrink == 1) return same();
    VipsImage* raw = nullptr;
    if (api().vips_jpegload_buffer(const_cast<char*>(bytes.data()), bytes.size(), &raw, "shrink",
                                   shrink, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                   VIPS_FAIL_ON_ERROR, nullptr) != 0) {
        api().vips_error_clear();
        return same();
    }
    return Image(raw, img.source());
}

bool decodes_fully(std::string_view bytes) {
    auto d = decode(bytes);
    if (!d.image) return false;
    double avg = 0;
    // Averaging visits the whole picture and so forces the decode that loading put off; the value
    // itself is not used.
    if (api().vips_avg(d.image->get(), &avg, nullptr) != 0) {
        api().vips_error_clear();
        return false;
    }
    return true;
}

std::optional<Image> resize(const Image& img, int width, int height, Kernel kernel) {
    if (width == img.width() && height == img.height()) {
        g_object_ref(img.get());
        return Image(img.get(), img.source());
    }
    // The sides scale independently, so proportions may change: 1000 x 500 to 250 x 250 uses 0.25
    // and 0.5.
    double hscale = static_cast<double>(width) / img.width();
    double vscale = static_cast<double>(height) / img.height();
    VipsKernel k = kernel == Kernel::Triangle ? VIPS_KERNEL_LINEAR : VIPS_KERNEL_LANCZOS3;
    // gap 0: the named kernel over the whole reduction, no box pre-shrink.
    Owned out = run([&](VipsImage** o) {
        return api().vips_resize(img.get(), o, hscale, "vscale", vscale, "kernel", k, "gap", 0.0,
                                 nullptr);
    });
    if (!out) return std::nullopt;
    // Rounding inside the library may leave a side one pixel off; pin the exact size.
    if (api().vips_image_get_width(out.get()) != width ||
        api().vips_image_get_height(out.get()) != height) {
        // The top left corner stays fixed: a column too many is cut off, and a missing one repeats
        // the edge pixels.
        out = run([&](VipsImage** o) {
            return api().vips_gravity(out.get(), o, VIPS_COMPASS_DIRECTION_NORTH_WEST, width,
                                      height, "extend", VIPS_EXTEND_COPY, nullptr);
        });
        if (!out) return std::nullopt;
    }
    VipsImage* raw = out.release();
    return Image(raw, img.source());
}

std::optional<std::string> encode_jpeg(const Image& img, int quality) {
    Owned cur = to_displayable(img.get());
    if (!cur) return std::nullopt;
    int bands = api().vips_image_get_bands(cur.get());
    if (bands == 2 || bands > 3) {  // drop alpha
        // Alpha is cut off, not blended onto a background: 2 bands become 1, and 4 become 3.
        int keep = bands == 2 ? 1 : 3;
        cur = run([&](VipsImage** o) {
            return api().vips_extract_band(cur.get(), o, 0, "n", keep, nullptr);
        });
        if (!cur) return std::nullopt;
    }
    if (api().vips_image_get_format(cur.get()) != VIPS_FORMAT_UCHAR) {
        VipsInterpretation target = api().vips_image_get_bands(cur.get()) == 1
                                        ? VIPS_INTERPRETATION_B_W
                                        : VIPS_INTERPRETATION_sRGB;
        // 16-bit samples reach this point. The colour conversion scales them to the 8-bit range
        // first; a cast alone would clip 40000 to 255.
        cur = run(
            [&](VipsImage** o) { return api().vips_colourspace(cur.get(), o, target, nullptr); });
        if (!cur) return std::nullopt;
        cur = run([&](VipsImage** o) {
            return api().vips_cast(cur.get(), o, VIPS_FORMAT_UCHAR, nullptr);
        });
        if (!cur) return std::nullopt;
    }
    void* buf = nullptr;
    size_t len = 0;
    // Saving runs the whole pipeline, so a damaged source can fail here, giving none.
    if (api().vips_jpegsave_buffer(cur.get(), &buf, &len, "Q", quality, "strip", TRUE, nullptr) !=
        0) {
        api().vips_error_clear();
        return std::nullopt;
    }
    return take_buffer(buf, len);
}

// Alpha and 16-bit samples are kept, since PNG can store both.
std::optional<std::string> encode_png(const Image& img) {
    Owned cur = to_displayable(img.get());
    if (!cur) return std::nullopt;
    void* buf = nullptr;
    size_t len = 0;
    if (api().vips_pngsave_buffer(cur.get(), &buf, &len, "strip", TRUE, nullptr) != 0) {
        api().vips_error_clear();
        return std::nullopt;
    }
    return take_buffer(buf, len);
}

}  // namespace tavro::image
