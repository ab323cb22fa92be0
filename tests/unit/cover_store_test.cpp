/*
 * Checks the small ref files that point to cover images, and the writes that put images in place.
 * Resolving a ref can delete files, so the tests look at what is left on disk as well as at the
 * answer. Writes keep a target that already holds a valid picture, and the saved JPEG is decoded
 * again to check its size and format.
 */
#include <gtest/gtest.h>

#include "cover_test_support.h"
#include "music/covers_store.h"
#include "support/vips/image.h"

namespace tavro {
namespace {

using testing_support::CoverDir;
namespace fs = std::filesystem;

TEST_F(CoverDir, RefResolvesToAPlainFileNameOnly) {
    write("img.jpg", "x");
    fs::create_directories(root / "inner");
    write("inner/img.jpg", "x");
    // This is a sibling of root, so TearDown does not remove it and the test has to.
    fs::path outside = root.parent_path() / (root.filename().string() + "-outside");
    // Resolving a ref to an empty image deletes that image, so this empty file would vanish if a
    // ref reached it.
    std::ofstream(outside) << "";
    struct Case {
        const char* text;
        bool hit;
        bool ref_kept;
    } cases[] = {
        {"img.jpg", true, true}, {"  img.jpg\n", true, true},     {"", false, false},
        {" \t\n", false, false}, {"missing.jpg", false, false},   {"..", false, false},
        {".", false, false},     {"inner/img.jpg", false, false}, {"../x", false, false},
    };
    for (const auto& c : cases) {
        // Written anew for each case, since a miss may have removed it.
        fs::path ref = write("s.ref", c.text);
        auto got = resolve_cover_ref(root, ref);
        EXPECT_EQ(got.has_value(), c.hit) << c.text;
        if (got) {
            EXPECT_EQ(*got, (root / "img.jpg").string());
        }
        EXPECT_EQ(fs::exists(ref), c.ref_kept) << c.text;
    }
    // Texts that name something outside the folder never reach it.
    std::string escape = "../" + outside.filename().string();
    for (const std::string& text : std::vector<std::string>{escape, outside.string()}) {
        fs::path ref = write("s.ref", text);
        EXPECT_FALSE(resolve_cover_ref(root, ref));
        EXPECT_TRUE(fs::exists(outside)) << text;
    }
    fs::remove(outside);
    EXPECT_TRUE(fs::exists(root / "inner" / "img.jpg"));
}

// A zero-byte image is a miss that takes the image away along with the ref.
TEST_F(CoverDir, RefToAnEmptyImageDeletesBoth) {
    fs::path img = write("empty.jpg", "");
    fs::path ref = write("s.ref", "empty.jpg");
    EXPECT_FALSE(resolve_cover_ref(root, ref));
    EXPECT_FALSE(fs::exists(ref));
    EXPECT_FALSE(fs::exists(img));
}

// Text that is not UTF-8 is a miss that leaves its ref in place, unlike the misses above. A ref
// file that does not exist is a miss too.
TEST_F(CoverDir, RefThatIsNotUtf8IsAMissAndStays) {
    fs::path ref = write("s.ref", "img\xff.jpg");
    EXPECT_FALSE(resolve_cover_ref(root, ref));
    EXPECT_TRUE(fs::exists(ref));
    EXPECT_FALSE(resolve_cover_ref(root, root / "no.ref"));
}

TEST_F(CoverDir, WriteCoverRefStoresTheFileName) {
    // Only the last part of the image path is stored, the form resolve_cover_ref accepts. A second
    // write replaces the text instead of adding to it.
    write_cover_ref(root / "s.ref", root / "abc_thumb_150.jpg");
    EXPECT_EQ(read(root / "s.ref"), "abc_thumb_150.jpg");
    write_cover_ref(root / "s.ref", root / "def_thumb_150.jpg");
    EXPECT_EQ(read(root / "s.ref"), "def_thumb_150.jpg");
}

TEST_F(CoverDir, AtomicWriteKeepsAValidTargetAndReplacesAnInvalidOne) {
    std::string old_png = picture(4, 4);
    fs::path target = write("t.png", old_png);
    // The target already decodes, so the new bytes are dropped, yet the answer is still its path:
    // a caller cannot tell from it which bytes are on disk.
    EXPECT_EQ(write_bytes_atomically("new bytes", target), target.string());
    EXPECT_EQ(read(target), old_png);

    fs::path broken = write("b.png", "not an image");
    EXPECT_EQ(write_bytes_atomically("new bytes", broken), broken.string());
    EXPECT_EQ(read(broken), "new bytes");

    EXPECT_FALSE(write_bytes_atomically("x", root / "no-such-folder" / "f"));
    for (const auto& e : fs::directory_iterator(root)) {
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    }
}

TEST_F(CoverDir, SavedJpegIsEightBitAtTheGivenSize) {
    auto d = image::decode(picture(300, 200));
    ASSERT_TRUE(d.image);
    auto scaled = image::resize(*d.image, 150, 100, image::Kernel::Triangle);
    ASSERT_TRUE(scaled);
    auto saved = save_image_atomically(*scaled, ImageFormat::Jpeg, root / "t.jpg");
    ASSERT_TRUE(saved);
    auto back = image::decode(read(*saved));
    ASSERT_TRUE(back.image);
    EXPECT_EQ(back.image->width(), 150);
    EXPECT_EQ(back.image->height(), 100);
    // Judges the bytes, not the .jpg name: the library must pick its JPEG loader for them.
    EXPECT_EQ(*image::allowed_loader(read(*saved)), "VipsForeignLoadJpegBuffer");
}

}  // namespace
}  // namespace tavro
