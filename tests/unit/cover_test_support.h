/*
 * Gives each cover test its own folder under /tmp, made before the test and deleted with its
 * contents afterwards. Tests write files by a name relative to root, read them back as raw bytes,
 * and get encoded pictures without needing image files on disk.
 */
#pragma once
// A temporary folder and small pictures made with the image library for cover tests.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <vips/vips.h>

#include "support/vips/image.h"

namespace tavro::testing_support {

namespace fs = std::filesystem;

class CoverDir : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tavro-covers-XXXXXX";
        // Links in the temporary path are resolved here, so paths built from root can be compared
        // with normalised ones.
        root = fs::canonical(fs::path(mkdtemp(tmpl)));
        image::allowed_loader("x");  // starts the library
    }
    void TearDown() override { fs::remove_all(root); }

    // Replaces an existing file. A folder in the name must already exist, as none is created.
    fs::path write(const std::string& name, const std::string& bytes) {
        fs::path p = root / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // An encoded w x h RGB picture: ".png" or ".jpg".
    static std::string picture(int w, int h, const char* suffix = ".png") {
        VipsImage* black = nullptr;
        VipsImage* rgb = nullptr;
        EXPECT_EQ(vips_black(&black, w, h, "bands", 3, nullptr), 0);
        EXPECT_EQ(vips_cast(black, &rgb, VIPS_FORMAT_UCHAR, nullptr), 0);
        void* buf = nullptr;
        size_t len = 0;
        EXPECT_EQ(vips_image_write_to_buffer(rgb, suffix, &buf, &len, nullptr), 0);
        // Copies the bytes before g_free releases the library's buffer.
        std::string out(static_cast<char*>(buf), len);
        g_free(buf);
        g_object_unref(rgb);
        g_object_unref(black);
        return out;
    }

    fs::path root;
};

}  // namespace tavro::testing_support
