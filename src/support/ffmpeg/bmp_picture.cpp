/*
 * Reads a BMP's declared sides straight from its header bytes, or decodes the whole picture to
 * 8-bit samples. For decoding, the bytes go to libavcodec as a single packet, one frame comes
 * back, and its pixel format decides whether the palette or the component reader unpacks it. The
 * FFmpeg objects sit in unique_ptrs whose deleters call api(), so the library must have loaded
 * before any of them is made.
 */
#include "support/ffmpeg/bmp_picture.h"

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "support/ffmpeg/library.h"

namespace tavro::ffmpeg {

namespace {

// Does no bounds check: the caller makes sure that at + 1 is inside the bytes. The unsigned casts
// keep bytes of 0x80 and up from turning negative; 0x36 0x01 gives 0x36 | 0x100 = 310.
std::uint32_t le16(std::string_view b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

// Assembled unsigned, then reread as signed: F6 FF FF FF becomes 0xFFFFFFF6, which is -10.
std::int64_t le32_signed(std::string_view b, std::size_t at) {
    std::uint32_t v = le16(b, at) | le16(b, at + 2) << 16;
    return static_cast<std::int32_t>(v);
}

// FFmpeg's free functions take the pointer's address and null it. Here that clears only the
// parameter, which is enough as the unique_ptr drops its own copy.
struct ContextFree {
    void operator()(AVCodecContext* c) const { api().avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { api().av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { api().av_frame_free(&f); }
};

// Scales a sample of `depth` bits to 8 bits, rounding to the nearest.
std::uint8_t to_8_bits(unsigned v, int depth) {
    if (depth == 8) return static_cast<std::uint8_t>(v);
    // At 5 bits top is 31, and a sample of 16 gives (4080 + 15) / 31 = 132. At 1 bit top is 1, so
    // the samples become 0 and 255.
    unsigned top = (1u << depth) - 1;
    return static_cast<std::uint8_t>((v * 255 + top / 2) / top);
}

// Paletted frames: the palette is 256 native-endian words 0xAARRGGBB. BMP palettes carry
// no alpha, so the pixels are RGB.
std::optional<Raster> from_palette(const AVFrame& f) {
    Raster r{f.width, f.height, 3, {}};
    r.samples.resize(static_cast<std::size_t>(f.width) * f.height * 3);
    const auto* palette = reinterpret_cast<const std::uint32_t*>(f.data[1]);
    std::uint8_t* out = r.samples.data();
    for (int y = 0; y < f.height; ++y) {
        // A line's stride can exceed its visible width or be negative, so the offset is computed
        // signed and from linesize, not from the width.
        const std::uint8_t* row = f.data[0] + static_cast<std::ptrdiff_t>(y) * f.linesize[0];
        for (int x = 0; x < f.width; ++x) {
            std::uint32_t c = palette[row[x]];
            *out++ = static_cast<std::uint8_t>(c >> 16);
            *out++ = static_cast<std::uint8_t>(c >> 8);
            *out++ = static_cast<std::uint8_t>(c);
        }
    }
    return r;
}

// Packed grey or RGB frames of up to 16 bits a sample, read component by component through
// the pixel format's description (R, G, B, then alpha, whatever their order in memory).
std::optional<Raster> from_components(const AVFrame& f, const AVPixFmtDescriptor& desc) {
    bool rgb = desc.flags & AV_PIX_FMT_FLAG_RGB;
    int n = desc.nb_components;
    if ((desc.flags & AV_PIX_FMT_FLAG_FLOAT) || desc.log2_chroma_w || desc.log2_chroma_h) {
        return std::nullopt;
    }
    // Only the channel counts that Raster can express pass: 3 or 4 for RGB, 1 or 2 for grey.
    if (rgb ? (n != 3 && n != 4) : (n != 1 && n != 2)) return std::nullopt;
    for (int c = 0; c < n; ++c) {
        if (desc.comp[c].depth < 1 || desc.comp[c].depth > 16) return std::nullopt;
    }
    bool inverted = f.format == AV_PIX_FMT_MONOWHITE;
    Raster r{f.width, f.height, n, {}};
    r.samples.resize(static_cast<std::size_t>(f.width) * f.height * n);
    std::vector<std::uint16_t> line(static_cast<std::size_t>(f.width));
    const std::uint8_t* planes[4] = {f.data[0], f.data[1], f.data[2], f.data[3]};
    for (int y = 0; y < f.height; ++y) {
        std::uint8_t* row = r.samples.data() + static_cast<std::size_t>(y) * f.width * n;
        for (int c = 0; c < n; ++c) {
            // The final 2 is the byte size of one element of `line`; it has to agree with
            // uint16_t.
            api().av_read_image_line2(line.data(), planes, f.linesize, &desc, 0, y, c, f.width, 0,
                                      2);
            int depth = desc.comp[c].depth;
            for (int x = 0; x < f.width; ++x) {
                unsigned v = line[static_cast<std::size_t>(x)];
                // In this one-bit format 0 means white, so the bit is flipped before it is scaled.
                if (inverted) v ^= 1;
                row[static_cast<std::size_t>(x) * n + c] = to_8_bits(v, depth);
            }
        }
    }
    return r;
}

}  // namespace

bool is_bmp(std::string_view bytes) {
    return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

std::optional<PictureSize> bmp_declared_size(std::string_view bytes) {
    if (!is_bmp(bytes) || bytes.size() < 18) return std::nullopt;
    // The file header takes 14 bytes; the next four hold the size of the header that follows,
    // which tells the two layouts apart.
    std::uint32_t header = le16(bytes, 14) | le16(bytes, 16) << 16;
    std::int64_t w = 0, h = 0;
    if (header == 12) {  // the OS/2 core header: 16-bit sides
        if (bytes.size() < 22) return std::nullopt;
        w = le16(bytes, 18);
        h = le16(bytes, 20);
    } else {
        if (bytes.size() < 26) return std::nullopt;
        w = le32_signed(bytes, 18);
        h = le32_signed(bytes, 22);  // negative: rows stored top to bottom
    }
    if (w <= 0 || h == 0) return std::nullopt;
    // The height was widened to 64 bits, so even -2147483648 has a valid absolute value.
    return PictureSize{static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(std::llabs(h))};
}

std::optional<Raster> decode_bmp(std::string_view bytes, std::uint64_t max_pixels) {
    if (!library()) return std::nullopt;
    static const bool quiet = (api().av_log_set_level(AV_LOG_FATAL), true);
    (void)quiet;
    // av_new_packet takes its size as an int.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    const AVCodec* codec = api().avcodec_find_decoder(AV_CODEC_ID_BMP);
    if (!codec) return std::nullopt;
    std::unique_ptr<AVCodecContext, ContextFree> ctx(api().avcodec_alloc_context3(codec));
    if (!ctx) return std::nullopt;
    // Checked by the decoder against the header's sides before it allocates the pixels.
    ctx->max_pixels = static_cast<std::int64_t>(max_pixels);
    ctx->thread_count = 1;
    if (api().avcodec_open2(ctx.get(), codec, nullptr) < 0) return std::nullopt;
    std::unique_ptr<AVPacket, PacketFree> packet(api().av_packet_alloc());
    // A packet of our own: the decoder may read into the padding past the bytes.
    if (!packet || api().av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0) {
        return std::nullopt;
    }
    std::memcpy(packet->data, bytes.data(), bytes.size());
    std::unique_ptr<AVFrame, FrameFree> frame(api().av_frame_alloc());
    if (!frame || api().avcodec_send_packet(ctx.get(), packet.get()) < 0) return std::nullopt;
    packet.reset();
    // The null packet marks the end of input, so the decoder gives out a frame it may be holding
    // instead of asking for more data.
    api().avcodec_send_packet(ctx.get(), nullptr);
    if (api().avcodec_receive_frame(ctx.get(), frame.get()) < 0) return std::nullopt;
    // The limit is tested again on the frame's actual sides. The product is taken in 64 bits, as
    // 65536 x 65536 would already overflow 32.
    if (frame->width <= 0 || frame->height <= 0 ||
        static_cast<std::uint64_t>(frame->width) * frame->height > max_pixels) {
        return std::nullopt;
    }
    const AVPixFmtDescriptor* desc =
        api().av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (!desc) return std::nullopt;
    if (desc->flags & AV_PIX_FMT_FLAG_PAL) return from_palette(*frame);
    return from_components(*frame, *desc);
}

}  // namespace tavro::ffmpeg
