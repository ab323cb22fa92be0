/*
 * Runs the listing, pruning and clearing of the cover cache on a real folder and checks which
 * files are left and what is printed. The fixture makes files of a chosen size and access time,
 * captures standard output while pruning, and sorts the remaining names so that the checks do not
 * depend on directory order.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "cover_test_support.h"
#include "music/covers_prune.h"

namespace tavro {
namespace {

using testing_support::CoverDir;
namespace fs = std::filesystem;

class CoverPrune : public CoverDir {
  protected:
    fs::path entry(const std::string& name, size_t size, time_t atime) {
        fs::path p = write(name, std::string(size, 'x'));
        // Access time comes first, modified time second. The modified time is the same for each
        // entry, so only the access time can decide the order.
        timespec times[2] = {{atime, 0}, {1700000000, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
        return p;
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(root)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string prune(std::uint64_t limit) {
        ::testing::internal::CaptureStdout();
        prune_cover_cache(root, limit);
        return ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(CoverPrune, ListsOldestAccessFirstAndKeepsListingOrderOnTies) {
    entry("new", 1, 3000);
    entry("old", 1, 1000);
    for (int i = 0; i < 6; ++i) entry("tie" + std::to_string(i), 1, 2000);
    std::vector<std::string> tie_listing;
    // Records the order the folder itself gives. Nothing changes in the folder before
    // list_cover_cache runs, so files with equal access times must come out in this same order.
    for (const auto& e : fs::directory_iterator(root)) {
        std::string n = e.path().filename();
        if (n.rfind("tie", 0) == 0) tie_listing.push_back(n);
    }
    auto files = list_cover_cache(root);
    ASSERT_EQ(files.size(), 8u);
    EXPECT_EQ(files.front().path.filename(), "old");
    EXPECT_EQ(files.back().path.filename(), "new");
    for (size_t i = 0; i < tie_listing.size(); ++i) {
        EXPECT_EQ(files[i + 1].path.filename(), tie_listing[i]);
    }
}

TEST_F(CoverPrune, DeletesOldestUntilWithinTheLimit) {
    entry("a", 3 << 20, 1000);
    entry("b", 1 << 20, 2000);
    entry("c", 2 << 20, 3000);
    entry("d", 1 << 20, 4000);
    fs::create_directories(root / "sub");
    write("sub/inner", std::string(4 << 20, 'x'));
    // 7 MiB at the top level; the subfolder's contents do not count.
    EXPECT_EQ(prune(3 << 20), "缓存清理开始: 当前 7 MB\n缓存清理结束: 剩余 3 MB\n");
    // Dropping a leaves 4 MiB, still over the limit of 3; dropping b leaves exactly 3, which is
    // enough, so c and d stay.
    EXPECT_EQ(names(), (std::vector<std::string>{"c", "d", "sub"}));
    EXPECT_TRUE(fs::exists(root / "sub" / "inner"));
}

TEST_F(CoverPrune, AtOrBelowTheLimitPrintsNothing) {
    entry("a", 1000, 1000);
    entry("b", 24, 2000);
    EXPECT_EQ(prune(1024), "");
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
    // One byte over the limit removes a, the older file, and leaves 24 bytes; both totals are far
    // below 1 MB and print as 0.
    EXPECT_EQ(prune(1023), "缓存清理开始: 当前 0 MB\n缓存清理结束: 剩余 0 MB\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"b"}));
}

TEST_F(CoverPrune, MissingFolderEndsSilently) {
    ::testing::internal::CaptureStdout();
    prune_cover_cache(root / "missing", 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(CoverPrune, ClearDeletesTopLevelFilesOnly) {
    entry("a.ref", 3, 1000);
    entry("b.jpg", 3, 1000);
    fs::create_directories(root / "sub");
    write("sub/inner", "x");
    EXPECT_EQ(clear_cover_cache_dir(root), std::nullopt);
    EXPECT_EQ(names(), (std::vector<std::string>{"sub"}));
    EXPECT_TRUE(fs::exists(root / "sub" / "inner"));
    // Only the subfolder is left for this call, and the next one names a folder that does not
    // exist; both answer nullopt, just like the call that deleted files.
    EXPECT_EQ(clear_cover_cache_dir(root), std::nullopt);
    EXPECT_EQ(clear_cover_cache_dir(root / "missing"), std::nullopt);
}

}  // namespace
}  // namespace tavro
