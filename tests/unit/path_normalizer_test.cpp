#include "base/path_normalizer.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/paths.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

class PathNormalizerTree : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tavro-norm-XXXXXX";
        root = fs::canonical(mkdtemp(tmpl)).string();
        fs::create_directories(root + "/music/album");
        std::ofstream(root + "/music/album/a.flac") << "x";
        std::ofstream(root + "/music/album/b.flac") << "x";
        std::ofstream(root + "/music/plain") << "x";
        fs::create_directory_symlink(root + "/music", root + "/linked");
        fs::create_symlink(root + "/music/album/a.flac", root + "/music/album/link.flac");
        fs::create_symlink(root + "/nowhere", root + "/music/album/dangling.flac");
        fs::create_directory_symlink("album", root + "/music/rel");  // a relative target
        fs::create_directories(root + "/music/album/deep/er");
        std::ofstream(root + "/music/album/deep/er/c.flac") << "x";
        saved_cwd = fs::current_path();
        fs::current_path(root + "/music");
    }
    void TearDown() override {
        fs::current_path(saved_cwd);
        fs::remove_all(root);
    }
    std::string root;
    fs::path saved_cwd;
};

// Every form must give exactly what the full walk of normalize_path gives, also when the same
// folder comes back (the cache) and when a folder is written differently.
TEST_F(PathNormalizerTree, AgreesWithTheFullFormForEveryKindOfPath) {
    const std::string a = root + "/music/album/a.flac";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {a, a},
        {root + "/music/album/b.flac", root + "/music/album/b.flac"},
        {"album/a.flac", a},             // relative to the working folder
        {"./album/../album/a.flac", a},  // '.' and '..' inside
        {root + "/music/album/../album/a.flac", a},
        {root + "/linked/album/a.flac", a},  // a linked folder
        {root + "/music/rel/a.flac", a},     // a folder linked deeper down
        {root + "/linked/rel/deep/er/c.flac", root + "/music/album/deep/er/c.flac"},
        {root + "/music/album/deep/er/c.flac", root + "/music/album/deep/er/c.flac"},
        {"rel/deep/../deep/er/c.flac", root + "/music/album/deep/er/c.flac"},
        {root + "/music/album/link.flac", a},             // a linked file
        {root + "/music//album///a.flac", a},             // doubled separators
        {root + "/music/album/", root + "/music/album"},  // a trailing separator
        {root + "/music/album/.", root + "/music/album"},
        {root + "/music/album/..", root + "/music"},
        {"plain", root + "/music/plain"},  // no folder written
        {"/", "/"},
        {"/tmp", "/tmp"},
        {root + "/music/album/missing.flac", root + "/music/album/missing.flac"},
        {root + "/music/album/dangling.flac", root + "/music/album/dangling.flac"},
        {root + "/gone/a.flac", root + "/gone/a.flac"},                // a missing folder
        {root + "/music/plain/a.flac", root + "/music/plain/a.flac"},  // a file as the folder
        {root + "/music/plain/x/a.flac", root + "/music/plain/x/a.flac"},
        {root + "/gone/deeper/a.flac", root + "/gone/deeper/a.flac"},
        {"", ""},
        {std::string("/tmp/a\0b", 8), std::string("/tmp/a\0b", 8)},
    };
    PathNormalizer normalizer;
    for (int round = 0; round < 2; ++round) {
        for (const auto& [given, expected] : cases) {
            EXPECT_EQ(normalize_path(given), expected) << given;
            EXPECT_EQ(normalizer.normalize(given), expected) << given << " round " << round;
        }
    }
}

}  // namespace
}  // namespace tavro
