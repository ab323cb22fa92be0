// Thumbnails for songs with large JPEG covers: cold cache, warm cache, and the image
// library's own fastest shrink-and-encode of the same pictures for comparison.
// Usage: bench_covers [songs=1000] [edge=3000]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <vips/vips.h>

#include "music/covers_build.h"
#include "support/vips/image.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Builds one synthetic JPEG, puts a byte-distinct copy of it into a small MP3 for each song, and
// times get_or_create_thumbnail over all the songs twice with the same cover directory, which is
// empty at the start of the first pass. A third pass shrinks and saves the same pictures straight
// from memory with libvips, so it reads no files and parses no tags. The library has to be started
// before the picture is made, because the drawing calls go to libvips directly. The exit code is 0
// only if both passes return a thumbnail for every song.
std::string make_jpeg(int edge) {
    VipsImage *sines = nullptr, *noise = nullptr, *sum = nullptr, *rgb = nullptr, *u8 = nullptr;
    vips_sines(&sines, edge, edge, "hfreq", 3.0, "vfreq", 2.0, nullptr);
    vips_gaussnoise(&noise, edge, edge, "sigma", 0.05, "mean", 0.0, nullptr);
    vips_add(sines, noise, &sum, nullptr);
    VipsImage* bands[3] = {sum, sum, sum};
    vips_bandjoin(bands, &rgb, 3, nullptr);
    // Scaling by 100 around 128 maps the sine range -1..1 to 28..228, inside a byte, and turns the
    // noise sigma of 0.05 into about 5 levels.
    vips_linear1(rgb, &u8, 100.0, 128.0, "uchar", TRUE, nullptr);
    void* buf = nullptr;
    size_t len = 0;
    if (vips_jpegsave_buffer(u8, &buf, &len, "Q", 90, nullptr) != 0) {
        std::fprintf(stderr, "%s\n", vips_error_buffer());
        std::exit(1);
    }
    std::string out(static_cast<char*>(buf), len);
    g_free(buf);
    // Each operation handed back its own reference, so all five are released here, after the
    // encoded bytes were copied into `out`.
    for (VipsImage* i : {sines, noise, sum, rgb, u8}) g_object_unref(i);
    return out;
}

// The same picture with a comment segment after SOI, so every song has its own bytes.
std::string variant(const std::string& jpeg, int n) {
    std::string com = "song " + std::to_string(n);
    std::string seg = "\xff\xfe";
    // The segment length is big-endian and counts its own two bytes: "song 7" has 6 characters, so
    // 8 is written as 00 08.
    seg.push_back(static_cast<char>(((com.size() + 2) >> 8) & 0xff));
    seg.push_back(static_cast<char>((com.size() + 2) & 0xff));
    return jpeg.substr(0, 2) + seg + com + jpeg.substr(2);
}

void put_be32(std::string& s, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// An MP3: an ID3v2.3 tag with one front-cover APIC frame, then silent MPEG frames.
std::string make_mp3(const std::string& picture) {
    std::string apic;
    // The zero bytes are pushed one at a time because a NUL inside a literal would end the string
    // when it is appended.
    apic.push_back('\0');
    apic += "image/jpeg";
    apic.push_back('\0');
    apic.push_back('\x03');
    apic.push_back('\0');
    apic += picture;
    std::string frame = "APIC";
    put_be32(frame, static_cast<std::uint32_t>(apic.size()));
    frame += std::string(2, '\0') + apic;
    std::string tag = "ID3\x03";
    tag.push_back('\0');
    tag.push_back('\0');
    std::uint32_t n = static_cast<std::uint32_t>(frame.size());
    // An ID3 tag size keeps 7 bits per byte, unlike the plain 32-bit frame size above: 200 becomes
    // 00 00 01 48. Four such bytes hold sizes below 256 MB.
    for (int shift : {21, 14, 7, 0}) tag.push_back(static_cast<char>((n >> shift) & 0x7f));
    tag += frame;
    std::string mpeg;
    for (int i = 0; i < 20; ++i) {
        // The header's bit rate and sample rate fix the frame length, so these 417 bytes and the
        // header bytes must change together.
        std::string f(417, '\0');
        f[0] = '\xff';
        f[1] = '\xfb';
        f[2] = '\x90';
        f[3] = '\x00';
        mpeg += f;
    }
    return tag + mpeg;
}

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
    int songs = argc > 1 ? std::atoi(argv[1]) : 1000;
    int edge = argc > 2 ? std::atoi(argv[2]) : 3000;
    tavro::image::allowed_loader("x");  // starts the library
    char tmpl[] = "/tmp/tavro-bench-covers-XXXXXX";
    fs::path root = mkdtemp(tmpl);
    fs::create_directories(root / "songs");
    fs::create_directories(root / "covers");

    std::string base = make_jpeg(edge);
    std::vector<std::string> paths;
    std::vector<std::string> pictures;
    for (int i = 0; i < songs; ++i) {
        pictures.push_back(variant(base, i));
        std::string p = (root / "songs" / ("s" + std::to_string(i) + ".mp3")).string();
        std::ofstream(p, std::ios::binary) << make_mp3(pictures.back());
        paths.push_back(p);
    }
    std::printf("%d songs, %dx%d JPEG covers of %zu bytes\n", songs, edge, edge, base.size());

    auto t = Clock::now();
    int made = 0;
    for (const auto& p : paths) made += tavro::get_or_create_thumbnail(p, root / "covers") ? 1 : 0;
    double cold = ms_since(t);

    t = Clock::now();
    int hits = 0;
    for (const auto& p : paths) hits += tavro::get_or_create_thumbnail(p, root / "covers") ? 1 : 0;
    double warm = ms_since(t);

    t = Clock::now();
    for (const auto& pic : pictures) {
        VipsImage* thumb = nullptr;
        // Width and height together ask for a picture that fits in a 150 by 150 box with its shape
        // kept.
        if (vips_thumbnail_buffer(const_cast<char*>(pic.data()), pic.size(), &thumb, 150, "height",
                                  150, nullptr) != 0) {
            return 1;
        }
        void* buf = nullptr;
        size_t len = 0;
        vips_jpegsave_buffer(thumb, &buf, &len, "Q", 75, nullptr);
        g_free(buf);
        g_object_unref(thumb);
    }
    double library = ms_since(t);

    std::printf("cold:  %d made, %.2f ms per cover\n", made, cold / songs);
    std::printf("warm:  %d hits, %.4f ms per cover\n", hits, warm / songs);
    std::printf("vips_thumbnail_buffer + jpegsave: %.2f ms per cover (cold / that = %.2f)\n",
                library / songs, cold / library);
    fs::remove_all(root);
    return made == songs && hits == songs ? 0 : 1;
}
