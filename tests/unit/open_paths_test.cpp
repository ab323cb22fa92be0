/*
 * Checks how paths given to the program are cleaned up and queued for opening. Arguments are
 * trimmed, normalized and filtered by collect_open_paths, and push_pending_open_paths adds paths
 * to a queue held in the application's state, which must be registered first. The text helpers are
 * tested here too, on whitespace and letter case beyond ASCII.
 */
#include "host/open_paths.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fake_host.h"
#include "music/utils.h"
#include "support/icu/unicode_text.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

// A fresh directory for each test, deleted with its contents afterwards.
class TempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tavro-unit-XXXXXX";
        root = fs::path(mkdtemp(tmpl));
        // normalize_path resolves symbolic links, so the root is resolved first; otherwise the
        // expected paths would differ wherever the temporary directory is itself reached through a
        // link.
        root = fs::canonical(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path touch(const std::string& rel) {
        auto p = root / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
        return p;
    }
    fs::path root;
};

// An existing path comes back canonical, without links, dots or a trailing slash. One that cannot
// be resolved comes back unchanged, down to its trailing slash.
TEST_F(TempDir, NormalizePathResolvesExistingAndKeepsMissing) {
    auto file = touch("Music/a.mp3");
    fs::create_symlink(root / "Music", root / "link");
    struct {
        std::string in;
        std::string out;
    } cases[] = {
        {(root / "Music/./a.mp3").string(), file.string()},
        {(root / "Music/../Music/a.mp3").string(), file.string()},
        {(root / "link/a.mp3").string(), file.string()},
        {(root / "Music/").string(), (root / "Music").string()},
        {"/", "/"},
        {(root / "missing/x.mp3").string(), (root / "missing/x.mp3").string()},
        {(root / "missing/Sub/").string(), (root / "missing/Sub/").string()},
        {"C:\\Music\\a.mp3", "C:\\Music\\a.mp3"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_path(c.in), c.out) << c.in;
}

// Blank and missing arguments are dropped, and duplicates are found after normalizing:
// "dir/../song.mp3" is the song again and "bin/./tavro-player" the program again. "BIN" names
// nothing where file names are case-sensitive.
TEST_F(TempDir, CollectOpenPathsFiltersInOrder) {
    auto file = touch("song.mp3");
    fs::create_directory(root / "dir");
    std::string exe = touch("bin/tavro-player").string();
    std::vector<std::string> args = {"   ",
                                     (root / "missing.mp3").string(),
                                     "\u3000" + (root / "dir").string() + " \t",
                                     file.string(),
                                     (root / "dir/../song.mp3").string(),
                                     exe,
                                     (root / "bin/./tavro-player").string(),
                                     (root / "BIN/tavro-player").string()};
    // A binary named as an argument is a path like any other; the program path itself is
    // dropped by its position before this.
    auto kept = collect_open_paths(args);
    EXPECT_EQ(kept, (std::vector<std::string>{(root / "dir").string(), file.string(), exe}));
}

TEST(PendingOpenPaths, PushKeepsOrderAndDropsQueuedDuplicates) {
    FakeHost host;
    push_pending_open_paths(host.app, {"/a"});  // not registered: dropped
    host.app.state().manage(std::make_shared<PendingOpenPaths>());
    push_pending_open_paths(host.app, {"/a", "/b"});
    // "/b" and "/a" are still queued, so only "/c" is added and the first order stands.
    push_pending_open_paths(host.app, {"/b", "/c", "/a"});
    auto pending = host.app.state().try_get<PendingOpenPaths>();
    EXPECT_EQ(pending->paths.with([](auto& q) { return q; }),
              (std::vector<std::string>{"/a", "/b", "/c"}));
}

TEST(Text, TrimAndLower) {
    EXPECT_EQ(trim_unicode_whitespace("\u00a0\u2003 a b \n\u3000"), "a b");
    EXPECT_EQ(trim_unicode_whitespace("   "), "");
    EXPECT_EQ(unicode_lower("ÉCOLE Straße ΣΑ"), "école straße σα");
    // Text whose other characters have no case takes a shortcut with the same result.
    EXPECT_EQ(unicode_lower("今夜 ABC かな"), "今夜 abc かな");
    EXPECT_EQ(unicode_lower("\u0130X"), "i\u0307x");           // full mapping of dotted I
    EXPECT_EQ(unicode_lower("\u212A\u00C5"), "k\u00E5");       // Kelvin sign, A with ring
    EXPECT_EQ(unicode_lower("A\xFF\u4E00"), "a\uFFFD\u4E00");  // invalid bytes replaced
    EXPECT_EQ(ascii_lower("ÉA"), "Éa");
}

}  // namespace
}  // namespace tavro
