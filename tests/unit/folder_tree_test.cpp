/*
 * Checks the folder tree built from two sources: the file system gives the subfolders, and the
 * song rows in the database give the counts and covers. The fixture makes real folders under a
 * temporary root and registers some of them as library or sidebar roots. The tests then build the
 * whole hierarchy, one node or one list of children, and look at the returned nodes. The last test
 * calls the underlying queries directly, with plain path strings.
 */
#include "music/folder_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "database/folder_queries.h"
#include "library_db_fixture.h"

namespace tavro {
namespace {

using testing_support::LibraryDb;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class FolderTrees : public LibraryDb {
  protected:
    void mkdir(const std::string& rel) { fs::create_directories(root / rel); }
    std::string p(const std::string& rel) { return (root / rel).string(); }
    // The argument picks the table the top folders come from: the tests fill library_folders for
    // the default and sidebar_folders for Sidebar.
    std::vector<FolderTreeNode> hierarchy(FolderRoots r = FolderRoots::Library) {
        return with([&](sql::Connection& c) { return build_folder_hierarchy(c, r); });
    }
    static Strings names(const std::vector<FolderTreeNode>& nodes) {
        Strings out;
        for (const auto& n : nodes) out.push_back(n.name);
        return out;
    }
};

TEST_F(FolderTrees, NoFoldersGivesEmpty) {
    EXPECT_TRUE(hierarchy().empty());
}

TEST_F(FolderTrees, TwoLevelsInByteOrderWithCountsAndCovers) {
    for (const char* d : {"lib/b", "lib/A/deep", "lib/a", "lib/Zeta", "lib/alpha"}) mkdir(d);
    add_song(p("lib/A/deep/01.mp3"));
    add_song(p("lib/b.mp3"));
    add_song(p("lib/a/x.mp3"));
    // This row shares the text "lib" without the separator after it, and the next differs in case.
    // Neither counts, which leaves 3 songs under lib.
    add_song(p("libra/elsewhere.mp3"));
    add_song(p("Lib/other-case.mp3"));
    exec("INSERT INTO library_folders VALUES ('" + p("lib") + "', 2), ('" + p("gone") + "', 1)");
    auto nodes = hierarchy();
    ASSERT_EQ(nodes.size(), 1u);  // the missing folder is left out
    const auto& lib = nodes[0];
    EXPECT_EQ(lib.name, "lib");
    EXPECT_EQ(lib.path, p("lib"));
    EXPECT_EQ(lib.child_count, 5u);
    EXPECT_TRUE(lib.children_loaded);
    EXPECT_EQ(lib.song_count, 3u);
    // "A" is 0x41 and sorts before "a" (0x61) and "b" (0x62), so the deeper file wins over
    // lib/a/x.mp3 and lib/b.mp3.
    EXPECT_EQ(lib.cover_song_path, p("lib/A/deep/01.mp3"));  // byte order, not depth
    EXPECT_EQ(names(lib.children), (Strings{"A", "Zeta", "a", "alpha", "b"}));
    const auto& big_a = lib.children[0];
    // The tree stops at two levels. A still reports its one subfolder through child_count, and
    // children_loaded stays false to tell this apart from a folder without subfolders.
    EXPECT_TRUE(big_a.children.empty());
    EXPECT_EQ(big_a.child_count, 1u);
    EXPECT_FALSE(big_a.children_loaded);
    EXPECT_EQ(big_a.song_count, 1u);
    const auto& zeta = lib.children[1];
    // With no subfolders there is nothing left to load, so an empty list counts as loaded.
    EXPECT_TRUE(zeta.children_loaded);
    EXPECT_EQ(zeta.song_count, 0u);
    EXPECT_EQ(zeta.cover_song_path, std::nullopt);
    // The text is compared whole, so the field order matters too, and an absent cover must be
    // written as null rather than left out.
    EXPECT_EQ(to_json_text(zeta),
              R"({"name":"Zeta","path":")" + p("lib/Zeta") +
                  R"(","children":[],"child_count":0,"children_loaded":true,)"
                  R"("song_count":0,"cover_song_path":null,"is_expanded":false})");
}

TEST_F(FolderTrees, LinksTakeTheTargetPathAndCounts) {
    mkdir("real/inner");
    mkdir("lib");
    fs::create_directory_symlink(root / "real", root / "lib" / "link");
    // Links to a file and to nothing are no folders.
    std::ofstream(root / "real" / "file.mp3").put('x');
    fs::create_symlink(root / "real" / "file.mp3", root / "lib" / "file-link");
    fs::create_symlink(root / "gone", root / "lib" / "dangling");
    add_song(p("real/inner/s.mp3"));
    exec("INSERT INTO sidebar_folders VALUES ('" + p("lib") + "', 1)");
    auto nodes = hierarchy(FolderRoots::Sidebar);
    ASSERT_EQ(nodes.size(), 1u);
    // Of the three links in lib only the one to a folder counts.
    EXPECT_EQ(nodes[0].child_count, 1u);
    ASSERT_EQ(nodes[0].children.size(), 1u);
    const auto& link = nodes[0].children[0];
    EXPECT_EQ(link.name, "link");
    // The node keeps the link's own name but carries the target's path, which is what lets the
    // count and cover queries find the song.
    EXPECT_EQ(link.path, p("real"));
    EXPECT_EQ(link.song_count, 1u);
    EXPECT_EQ(link.cover_song_path, p("real/inner/s.mp3"));
    EXPECT_EQ(nodes[0].song_count, 0u);  // the library holds the song under its real path
}

TEST_F(FolderTrees, UnlistableSubfolderCountsButIsAbsent) {
    // Permission bits do not stop root from listing a folder, so the case cannot be set up under
    // that user.
    if (geteuid() == 0) GTEST_SKIP() << "root can list every folder";
    mkdir("lib/locked");
    mkdir("lib/open");
    chmod(p("lib/locked").c_str(), 0);
    auto nodes = with([&](sql::Connection& c) { return build_folder_node(c, p("lib"), 0, 1); });
    // The mode is restored before the first assertion, because a failing ASSERT returns at once
    // and would leave the folder locked.
    chmod(p("lib/locked").c_str(), 0755);
    ASSERT_TRUE(nodes.has_value());
    // The count covers both subfolders while the list holds just the one that could be read, so
    // child_count may exceed children.size() even when children_loaded is true.
    EXPECT_EQ(nodes->child_count, 2u);
    EXPECT_EQ(names(nodes->children), Strings{"open"});
    EXPECT_TRUE(nodes->children_loaded);
}

TEST_F(FolderTrees, InvalidUtf8NamesAreSkipped) {
    mkdir("lib/ok");
    // The byte 0xff cannot occur in UTF-8, so this name could not be passed on as valid JSON text.
    mkdir(std::string("lib/bad\xff"));
    auto kids = with([&](sql::Connection& c) { return build_folder_children(c, p("lib")); });
    EXPECT_EQ(names(kids), Strings{"ok"});
}

TEST_F(FolderTrees, ChildrenOnDemand) {
    mkdir("lib/x/y");
    mkdir("lib/w");
    touch("lib/file.mp3");
    auto kids = with([&](sql::Connection& c) { return build_folder_children(c, p("lib")); });
    ASSERT_EQ(names(kids), (Strings{"w", "x"}));
    // w has no subfolders and is complete as it stands, while x holds y and has to be asked for
    // separately.
    EXPECT_TRUE(kids[0].children_loaded);
    EXPECT_FALSE(kids[1].children_loaded);
    EXPECT_EQ(kids[1].child_count, 1u);
    EXPECT_TRUE(
        with([&](sql::Connection& c) { return build_folder_children(c, p("lib/w")); }).empty());
    // An empty folder gives an empty list, but a folder that does not exist is an error carrying
    // the system's text and number.
    try {
        with([&](sql::Connection& c) { return build_folder_children(c, p("missing")); });
        FAIL() << "listing a missing folder succeeded";
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "No such file or directory (os error 2)");
    }
}

TEST_F(FolderTrees, FolderQueries) {
    add_song("/x/music/b.mp3");
    add_song("/x/music/A/01.mp3");
    add_song("/x/Music/0.mp3");
    add_song("/x/music2/0.mp3");
    with([](sql::Connection& c) {
        EXPECT_EQ(folder_song_count(c, "/x/music"), 2u);
        EXPECT_EQ(folder_song_count(c, "/x/Music"), 1u);
        EXPECT_EQ(folder_song_count(c, "/none"), 0u);
        // Paths compare by bytes below the folder: "A/01.mp3" comes before "b.mp3" because 0x41 is
        // less than 0x62.
        EXPECT_EQ(folder_first_song_path(c, "/x/music"),
                  std::optional<std::string>("/x/music/A/01.mp3"));
        EXPECT_EQ(folder_first_song_path(c, "/none"), std::nullopt);
        // The root already ends in a slash, so a prefix made by adding another one would match
        // none of the four rows.
        EXPECT_EQ(folder_song_count(c, "/"), 4u);
    });
}

}  // namespace
}  // namespace tavro
