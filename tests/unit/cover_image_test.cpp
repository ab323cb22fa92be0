/*
 * Checks how cover pictures are decoded, refused, resized and written out again, using bytes built
 * in memory. Small writers for PNG and BMP make files whose headers can declare sizes their pixels
 * do not match, and BMP layouts with known colours; other pictures come from the shared fixture.
 * Decoding results are checked as a pair, the status and whether an image is present. Several
 * tests then encode the result and decode it again, so that the pixels are really worked through
 * and not just the header.
 */
#include <algorithm>
#include <array>
#include <set>

#include <gtest/gtest.h>

#include "cover_test_support.h"
#include "music/cover_image.h"
#include "support/vips/image.h"

namespace tavro {
namespace {

using testing_support::CoverDir;
namespace fs = std::filesystem;

// PNG stores its numbers with the highest byte first, so the shift runs from 24 down to 0.
void append_be32(std::string& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The length counts the data alone, while the checksum covers the type and the data. Mixing these
// up would make the file fail for a reason the tests do not intend.
void append_chunk(std::string& png, const std::string& type, const std::string& data) {
    append_be32(png, static_cast<std::uint32_t>(data.size()));
    std::string body = type + data;
    // This is the usual CRC-32, worked bit by bit: it starts with all bits set and is inverted
    // when written.
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char c : body) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
    }
    png += body;
    append_be32(png, crc ^ 0xffffffffu);
}

// A small PNG whose header declares the given size.
std::string png_declaring(std::uint32_t w, std::uint32_t h) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    append_be32(ihdr, w);
    append_be32(ihdr, h);
    // The explicit length keeps the zero bytes, at which a plain C string would stop. The same
    // goes for the signature and the data chunk.
    ihdr += std::string("\x08\x02\0\0\0", 5);
    append_chunk(png, "IHDR", ihdr);
    // Eight bytes cannot hold the pixels of the huge sizes declared by the tests, so nothing large
    // needs to be built to try the size limits.
    append_chunk(png, "IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    append_chunk(png, "IEND", "");
    return png;
}

// Refused is for input that is recognised but not wanted, by its format or its declared size;
// Failed is for bytes that give no picture at all.
TEST_F(CoverDir, DecodeAcceptsRasterFormatsAndRefusesOthers) {
    using image::DecodeStatus;
    struct Case {
        const char* name;
        std::string bytes;
        DecodeStatus status;
    } cases[] = {
        {"png", picture(5, 3, ".png"), DecodeStatus::Ok},
        {"jpeg", picture(5, 3, ".jpg"), DecodeStatus::Ok},
        {"tiff", picture(5, 3, ".tif"), DecodeStatus::Ok},
        {"gif", picture(5, 3, ".gif"), DecodeStatus::Ok},
        {"webp", picture(5, 3, ".webp"), DecodeStatus::Ok},
        {"svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\"><rect width=\"9\" "
         "height=\"9\"/></svg>",
         DecodeStatus::Refused},
        {"pdf", "%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n", DecodeStatus::Refused},
        {"huge png", png_declaring(60000, 60000), DecodeStatus::Refused},
        {"wide png", png_declaring(1u << 20, 65), DecodeStatus::Refused},
        {"junk", "no picture here", DecodeStatus::Failed},
        {"empty", "", DecodeStatus::Failed},
    };
    for (const auto& c : cases) {
        auto d = image::decode(c.bytes);
        EXPECT_EQ(d.status, c.status) << c.name;
        // An image must be present exactly when the status is Ok, so callers may rely on either.
        EXPECT_EQ(d.image.has_value(), c.status == DecodeStatus::Ok) << c.name;
        if (d.image) {
            EXPECT_EQ(d.image->width(), 5) << c.name;
            EXPECT_EQ(d.image->height(), 3) << c.name;
        }
    }
}

using Rgb = std::array<std::uint8_t, 3>;

// Writes the lowest `bytes` bytes, lowest first, as BMP stores its numbers. A negative height cast
// to unsigned keeps its two's complement form.
void append_le(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A BMP of `bits` per pixel (1, 8: paletted; 16: 5-5-5; 24; 32 with an unused fourth byte)
// holding `px`, rows top to bottom; `top_down` stores them in that order.
std::string bmp(int w, int h, int bits, const std::vector<Rgb>& px, bool top_down = false) {
    std::vector<Rgb> palette;
    if (bits <= 8) {
        // The set removes duplicates and sorts, so black gets index 0 and white index 1 in the
        // 1-bit case. At that depth the caller may pass two colours at most, since an index has a
        // single bit.
        std::set<Rgb> seen(px.begin(), px.end());
        palette.assign(seen.begin(), seen.end());
    }
    auto index = [&](const Rgb& c) {
        return static_cast<std::uint32_t>(std::find(palette.begin(), palette.end(), c) -
                                          palette.begin());
    };
    std::string rows;
    // Rows are padded to a multiple of four bytes. Three pixels at 24 bits take 9 bytes, and (72 +
    // 31) / 32 * 4 gives 12.
    const int stride = (w * bits + 31) / 32 * 4;
    for (int r = 0; r < h; ++r) {
        // The usual BMP order is bottom row first, so r = 0 picks the last row unless top_down is
        // set.
        int y = top_down ? r : h - 1 - r;
        std::string row;
        std::uint32_t bitbuf = 0;
        int nbits = 0;
        for (int x = 0; x < w; ++x) {
            const Rgb& c = px[static_cast<std::size_t>(y * w + x)];
            if (bits == 1) {
                // The leftmost pixel ends up in the highest bit of the byte.
                bitbuf = bitbuf << 1 | index(c);
                if (++nbits == 8) row.push_back(static_cast<char>(bitbuf)), bitbuf = 0, nbits = 0;
            } else if (bits == 8) {
                row.push_back(static_cast<char>(index(c)));
            } else if (bits == 16) {
                // Each channel keeps its top five bits, with red highest: 255 becomes 31, so white
                // is stored as 0x7fff.
                append_le(row, (c[0] >> 3) << 10 | (c[1] >> 3) << 5 | c[2] >> 3, 2);
            } else {
                // Stored as blue, green, red, the reverse of Rgb.
                row += {static_cast<char>(c[2]), static_cast<char>(c[1]), static_cast<char>(c[0])};
                if (bits == 32) row.push_back('\0');
            }
        }
        // Moves a part-filled byte up to the high end. Black, white, white gives 011, which
        // shifted by five is 0x60.
        if (nbits) row.push_back(static_cast<char>(bitbuf << (8 - nbits)));
        row.resize(static_cast<std::size_t>(stride), '\0');
        rows += row;
    }
    std::string info;
    append_le(info, 40, 4);
    append_le(info, static_cast<std::uint32_t>(w), 4);
    // A negative height is how the header says that the top row comes first.
    append_le(info, static_cast<std::uint32_t>(top_down ? -h : h), 4);
    append_le(info, 1, 2);
    append_le(info, static_cast<std::uint32_t>(bits), 2);
    append_le(info, 0, 4);  // no compression
    append_le(info, static_cast<std::uint32_t>(rows.size()), 4);
    append_le(info, 2835, 4);
    append_le(info, 2835, 4);
    append_le(info, static_cast<std::uint32_t>(palette.size()), 4);
    append_le(info, 0, 4);
    for (const Rgb& c : palette)
        info += {static_cast<char>(c[2]), static_cast<char>(c[1]), static_cast<char>(c[0]), '\0'};
    std::string out = "BM";
    // `info` already includes the palette here, at four bytes a colour. The pixels start at 14 +
    // 40 = 54 without a palette, and at 62 with two colours.
    const std::uint32_t offset = 14 + static_cast<std::uint32_t>(info.size());
    append_le(out, offset + static_cast<std::uint32_t>(rows.size()), 4);
    append_le(out, 0, 4);
    append_le(out, offset, 4);
    return out + info + rows;
}

// Gives one number for each band. The library allocates the array, so it is copied and then
// released with g_free.
std::vector<double> pixel_at(const image::Image& img, int x, int y) {
    double* v = nullptr;
    int n = 0;
    EXPECT_EQ(vips_getpoint(img.get(), &v, &n, x, y, nullptr), 0);
    std::vector<double> out(v, v + n);
    g_free(v);
    return out;
}

// Colours whose channels are 0 or 255 survive every sample depth unchanged.
const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255},
    kBlack{0, 0, 0};

TEST_F(CoverDir, BmpDecodesInEveryCommonLayout) {
    // The rows differ and both red and blue appear, so flipped rows or swapped channels would show
    // up in the comparison.
    const std::vector<Rgb> colours{kRed, kGreen, kBlue, kWhite, kBlack, kRed};
    // A second picture is needed because the 1-bit layout cannot hold the five colours above.
    const std::vector<Rgb> two{kBlack, kWhite, kWhite, kWhite, kBlack, kBlack};
    struct Case {
        const char* name;
        int bits;
        bool top_down;
        const std::vector<Rgb>* px;
    } cases[] = {
        {"24-bit", 24, false, &colours},       {"24-bit top-down", 24, true, &colours},
        {"32-bit", 32, false, &colours},       {"16-bit", 16, false, &colours},
        {"8-bit palette", 8, false, &colours}, {"1-bit palette", 1, false, &two},
    };
    for (const auto& c : cases) {
        auto d = decode_cover_image(bmp(3, 2, c.bits, *c.px, c.top_down));
        ASSERT_EQ(d.status, image::DecodeStatus::Ok) << c.name;
        ASSERT_TRUE(d.image) << c.name;
        EXPECT_EQ(d.image->width(), 3) << c.name;
        EXPECT_EQ(d.image->height(), 2) << c.name;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                auto got = pixel_at(*d.image, x, y);
                ASSERT_GE(got.size(), 3u) << c.name;
                const Rgb& want = (*c.px)[static_cast<std::size_t>(y * 3 + x)];
                EXPECT_EQ((std::vector<double>(got.begin(), got.begin() + 3)),
                          (std::vector<double>{double(want[0]), double(want[1]), double(want[2])}))
                    << c.name << " at " << x << "," << y;
                // An unused fourth byte is no transparency.
                if (got.size() == 4) {
                    EXPECT_EQ(got[3], 255.0) << c.name;
                }
            }
        }
        // What the cache makes of it: a JPEG thumbnail and a PNG.
        auto scaled = image::resize(*d.image, 150, 100, image::Kernel::Triangle);
        // The enlarged picture no longer has the 3 to 2 pixel size of the source, but must still
        // be encodable, whatever layout it came from.
        ASSERT_TRUE(scaled) << c.name;
        EXPECT_TRUE(image::encode_jpeg(*scaled, 75)) << c.name;
        EXPECT_TRUE(image::encode_png(*d.image)) << c.name;
    }
}

TEST_F(CoverDir, BmpKeepsTheCapsAndRefusesBrokenFiles) {
    std::string ok = bmp(4, 4, 24, std::vector<Rgb>(16, kBlue));
    auto declaring = [&](std::int32_t w, std::int32_t h) {
        std::string b = ok;
        for (int i = 0; i < 4; ++i) {
            // Width sits at byte 18 and height at byte 22: 14 bytes of file header, then the
            // 4-byte size of the info header. Only these change, and the pixels remain those of
            // the 4 by 4 picture.
            b[18 + i] = static_cast<char>((static_cast<std::uint32_t>(w) >> (8 * i)) & 0xff);
            b[22 + i] = static_cast<char>((static_cast<std::uint32_t>(h) >> (8 * i)) & 0xff);
        }
        return b;
    };
    // The top-down case has a negative height, so the size limit has to work on its magnitude. The
    // whole file is 102 bytes, and cutting 20 removes pixels but leaves the header complete.
    struct Case {
        const char* name;
        std::string bytes;
        image::DecodeStatus status;
    } cases[] = {
        {"whole", ok, image::DecodeStatus::Ok},
        {"huge", declaring(60000, 60000), image::DecodeStatus::Refused},
        {"huge top-down", declaring(60000, -60000), image::DecodeStatus::Refused},
        {"wide", declaring(1 << 20, 65), image::DecodeStatus::Refused},
        {"pixels cut off", ok.substr(0, ok.size() - 20), image::DecodeStatus::Failed},
        {"header cut off", ok.substr(0, 20), image::DecodeStatus::Failed},
        {"no pixels declared", declaring(0, 4), image::DecodeStatus::Failed},
        {"signature only", "BM", image::DecodeStatus::Failed},
    };
    for (const auto& c : cases) {
        auto d = decode_cover_image(c.bytes);
        EXPECT_EQ(d.status, c.status) << c.name;
        EXPECT_EQ(d.image.has_value(), c.status == image::DecodeStatus::Ok) << c.name;
    }
}

TEST_F(CoverDir, FileDecodesNeedsWholePixels) {
    std::string png = picture(40, 40);
    std::string bmp_bytes = bmp(4, 4, 24, std::vector<Rgb>(16, kGreen));
    EXPECT_TRUE(cover_file_decodes(write("ok.png", png).string()));
    // Half of the file still has a valid header, so reading the size alone would wrongly accept
    // it.
    EXPECT_FALSE(cover_file_decodes(write("cut.png", png.substr(0, png.size() / 2)).string()));
    EXPECT_FALSE(cover_file_decodes(write("text.png", "plain text").string()));
    EXPECT_FALSE(cover_file_decodes((root / "missing.png").string()));
    EXPECT_FALSE(cover_file_decodes(root.string()));
    EXPECT_TRUE(cover_file_decodes(write("ok.bmp", bmp_bytes).string()));
    // Sixty bytes keep the 54-byte header and just 6 of the 48 pixel bytes.
    EXPECT_FALSE(cover_file_decodes(write("cut.bmp", bmp_bytes.substr(0, 60)).string()));
}

// The target is taken as given rather than worked out from the scale: 3 rows scaled by 150/1000
// would be 0.45, yet one row must come out.
TEST_F(CoverDir, ResizeGivesExactlyTheAskedSize) {
    struct Case {
        int w, h, tw, th;
        image::Kernel k;
    } cases[] = {
        {301, 200, 150, 100, image::Kernel::Triangle},
        {400, 100, 150, 38, image::Kernel::Triangle},
        {100, 100, 150, 150, image::Kernel::Triangle},
        {1000, 3, 150, 1, image::Kernel::Triangle},
        {1201, 601, 800, 400, image::Kernel::Lanczos3},
        {150, 150, 150, 150, image::Kernel::Triangle},
    };
    for (const auto& c : cases) {
        auto d = image::decode(picture(c.w, c.h));
        ASSERT_TRUE(d.image);
        auto r = image::resize(*d.image, c.tw, c.th, c.k);
        ASSERT_TRUE(r) << c.w << "x" << c.h;
        // The round trip makes the resized pixels be computed, and confirms the size that a
        // written file would have.
        auto png = image::encode_png(*r);
        ASSERT_TRUE(png);
        auto back = image::decode(*png);
        ASSERT_TRUE(back.image);
        EXPECT_EQ(back.image->width(), c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(back.image->height(), c.th) << c.w << "x" << c.h;
    }
}

TEST_F(CoverDir, ShrinkOnLoadKeepsJpegsAtLeastTheAskedSize) {
    struct Case {
        int w, h, min_w, min_h, want_w, want_h;
        const char* suffix;
    } cases[] = {
        {3000, 3000, 300, 300, 375, 375, ".jpg"},  // 1/8
        {1000, 600, 300, 180, 500, 300, ".jpg"},   // 1/4 would give 250 wide
        {1001, 1001, 250, 250, 250, 250, ".jpg"},  // sides round down
        {2400, 300, 300, 38, 600, 75, ".jpg"},     // 1/8 gives 37 high
        {299, 299, 300, 300, 299, 299, ".jpg"},    // enlarging: decoded in full
        {500, 500, 300, 300, 500, 500, ".jpg"},    // 1/2 would be too small
        {800, 800, 100, 100, 800, 800, ".png"},    // no scaled decode for PNG
    };
    for (const auto& c : cases) {
        std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + c.suffix;
        auto d = image::decode(picture(c.w, c.h, c.suffix));
        ASSERT_TRUE(d.image) << what;
        // The strongest reduction that leaves both sides large enough is wanted. For 1000 by 600
        // and at least 300 by 180, a quarter gives 250 by 150, too small, so a half is used: 500
        // by 300.
        image::Image s = image::shrink_on_load(*d.image, c.min_w, c.min_h);
        EXPECT_EQ(s.width(), c.want_w) << what;
        EXPECT_EQ(s.height(), c.want_h) << what;
        auto jpeg = image::encode_jpeg(s, 75);  // the pixels decode at that scale
        ASSERT_TRUE(jpeg) << what;
        auto back = image::decode(*jpeg);
        ASSERT_TRUE(back.image) << what;
        EXPECT_EQ(back.image->width(), c.want_w) << what;
    }
}

}  // namespace
}  // namespace tavro
