#include <gtest/gtest.h>

#include "cover_test_support.h"
#include "support/vips/image.h"

namespace tavro {
namespace {

using testing_support::CoverDir;
namespace fs = std::filesystem;

void append_be32(std::string& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void append_chunk(std::string& png, const std::string& type, const std::string& data) {
    append_be32(png, static_cast<std::uint32_t>(data.size()));
    std::string body = type + data;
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
    ihdr += std::string("\x08\x02\0\0\0", 5);
    append_chunk(png, "IHDR", ihdr);
    append_chunk(png, "IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    append_chunk(png, "IEND", "");
    return png;
}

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
        EXPECT_EQ(d.image.has_value(), c.status == DecodeStatus::Ok) << c.name;
        if (d.image) {
            EXPECT_EQ(d.image->width(), 5) << c.name;
            EXPECT_EQ(d.image->height(), 3) << c.name;
        }
    }
}

TEST_F(CoverDir, FileDecodesNeedsWholePixels) {
    std::string png = picture(40, 40);
    EXPECT_TRUE(image::file_decodes(write("ok.png", png).string()));
    EXPECT_FALSE(image::file_decodes(write("cut.png", png.substr(0, png.size() / 2)).string()));
    EXPECT_FALSE(image::file_decodes(write("text.png", "plain text").string()));
    EXPECT_FALSE(image::file_decodes((root / "missing.png").string()));
    EXPECT_FALSE(image::file_decodes(root.string()));
}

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
