/*
 * Checks the path rules behind folder selection, file names and scanning. A folder's contents can
 * be chosen in SQL, with the bounds from folder_subtree, or in memory with is_path_under_folder,
 * and the tests hold the two to the same answers. Paths are compared as case-sensitive bytes with
 * '/' as the only separator. Most cases are plain strings; only the file time test touches the
 * disk, and the SQL tests use databases in memory.
 */
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "music/utils.h"
#include "support/sqlite/sqlite.h"

namespace tavro {
namespace {

// '^' is the escape character, so it must be escaped itself along with '%' and '_': two of them
// become four.
TEST(PathHelpers, EscapeLikePattern) {
    struct {
        std::string in, out;
    } cases[] = {
        {"100%_^x", "100^%^_^^x"},
        {"", ""},
        {"plain/path", "plain/path"},
        {"^^", "^^^^"},
    };
    for (const auto& c : cases) EXPECT_EQ(escape_like_pattern(c.in), c.out) << c.in;
}

// '0' is the byte right after '/', so the texts from lower up to but not including upper are
// exactly those that begin with lower. "/x/music2" sorts after "/x/music0" and stays out. An empty
// folder gets the bounds of "/", and an existing trailing slash is not doubled.
TEST(PathHelpers, FolderSubtreeBounds) {
    struct {
        std::string folder, lower, upper;
    } cases[] = {
        {"/x/music", "/x/music/", "/x/music0"},
        {"/", "/", "0"},
        {"/x/music/", "/x/music/", "/x/music0"},
        {"/x/My_Music%", "/x/My_Music%/", "/x/My_Music%0"},  // no LIKE: nothing to escape
        {"", "/", "0"},
    };
    for (const auto& c : cases) {
        auto s = folder_subtree(c.folder);
        EXPECT_EQ(s.folder, c.folder);
        EXPECT_EQ(s.lower, c.lower) << c.folder;
        EXPECT_EQ(s.upper, c.upper) << c.folder;
    }
}

// The SQL selection and the in-memory test agree, case-sensitively, on one table of cases.
TEST(PathHelpers, SubtreeSelectionMatchesIsPathUnderFolder) {
    struct {
        const char* path;
        const char* folder;
        bool under;
    } cases[] = {
        {"/x/music", "/x/music", true},
        {"/x/music/a.mp3", "/x/music", true},
        {"/x/music/Sub/b.mp3", "/x/music", true},
        {"/x/music2/c.mp3", "/x/music", false},
        {"/x/musica.mp3", "/x/music", false},
        {"/x/Music/d.mp3", "/x/music", false},
        {"/x/MUSIC", "/x/music", false},
        {"/x/music\\e.mp3", "/x/music", false},  // '\' is a name character
        {"/x/music/a.mp3", "/", true},
        {"/x/music", "/x/music/", false},  // a trailing '/' is part of the prefix
        {"/x/music/f.mp3", "/x/music/", true},
        {"/x/musicals/a.mp3", "/x/music", false},
        {"/x/My_Music/a.mp3", "/x/My_Music", true},
        {"/x/MyXMusic/a.mp3", "/x/My_Music", false},
        {"/x/50%/a.mp3", "/x/50%", true},
        {"/x/500/a.mp3", "/x/50%", false},
        {"/x/é/a.mp3", "/x/é", true},
        {"/x/É/a.mp3", "/x/é", false},
        {"relative/a.mp3", "/", false},
    };
    sql::Connection c(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    c.exec("CREATE TABLE songs (path TEXT NOT NULL UNIQUE)");
    for (const auto& k : cases) {
        EXPECT_EQ(is_path_under_folder(k.path, k.folder), k.under) << k.path << " in " << k.folder;
        // The table holds one row per case, so the count below is 1 or 0 and stands directly for
        // "under the folder" or not.
        c.exec("DELETE FROM songs");
        auto ins = c.prepare("INSERT INTO songs (path) VALUES (?1)");
        ins.bind(1, std::string_view(k.path));
        ins.run();
        auto s = folder_subtree(k.folder);
        auto st =
            c.prepare(std::string("SELECT COUNT(*) FROM songs WHERE ") + kFolderSubtreeCondition);
        // The values are bound in the order folder, lower, upper: the folder matches a path equal
        // to it, the two bounds match what lies below it.
        st.bind(1, std::string_view(s.folder))
            .bind(2, std::string_view(s.lower))
            .bind(3, std::string_view(s.upper));
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.int64(0) == 1, k.under) << "SQL: " << k.path << " in " << k.folder;
    }
}

// UNIQUE gives the path column its index. EXPLAIN QUERY PLAN reports the plan without running the
// query, so the parameters can stay unbound.
TEST(PathHelpers, SubtreeSelectionUsesThePathIndex) {
    sql::Connection c(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    c.exec("CREATE TABLE songs (id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE)");
    auto st = c.prepare(std::string("EXPLAIN QUERY PLAN SELECT path FROM songs WHERE ") +
                        kFolderSubtreeCondition);
    std::string plan;
    while (st.step()) plan += st.text(3) + "\n";
    EXPECT_NE(plan.find("INDEX"), std::string::npos) << plan;
    // The line break right after the table name matches only a plain scan of the table, since a
    // plan line that uses an index goes on after the name.
    EXPECT_EQ(plan.find("SCAN songs\n"), std::string::npos) << plan;
}

// Trailing slashes on the folder do not matter, however many, but exactly one name may follow it.
// A backslash is part of a name and does not divide the path.
TEST(PathHelpers, IsDirectChildOfFolder) {
    struct {
        const char* folder;
        const char* path;
        bool child;
    } cases[] = {
        {"/x/music", "/x/music/a.mp3", true},
        {"/x/music/", "/x/music/a.mp3", true},
        {"/x/music//", "/x/music/a.mp3", true},
        {"/x/music", "/x/music/sub/a.mp3", false},
        {"/x/music", "/x/Music/a.mp3", false},
        {"/", "/a.mp3", true},
        {"/", "/x/a.mp3", false},
        {"/x/music", "a.mp3", false},
        {"/x/mu\\sic", "/x/mu\\sic/a.mp3", true},
        {"/x", "/x/mu\\sic", true},  // no '\' split
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_direct_child_of_folder(c.folder, c.path), c.child)
            << c.folder << " " << c.path;
    }
}

// Trailing slashes and "." parts are passed over to find the last name. Where there is none, as
// for "/" or a path ending in "..", the whole input comes back unchanged.
TEST(PathHelpers, FileNameString) {
    struct {
        std::string in, out;
    } cases[] = {
        {"/x/music/a.mp3", "a.mp3"},
        {"/x/music/", "music"},
        {"/x/music/.", "music"},
        {"/x/./music", "music"},
        {"/", "/"},
        {"//", "//"},
        {"/x/music/..", "/x/music/.."},
        {"", ""},
        {"a.mp3", "a.mp3"},
        {".", "."},
        {"/x/a\\b.mp3", "a\\b.mp3"},
    };
    for (const auto& c : cases) EXPECT_EQ(path_file_name_string(c.in), c.out) << c.in;
}

// Matching is exact, in lower case and without the dot, so "FLAC" and ".mp3" are both refused.
TEST(PathHelpers, SupportedAudioExtensions) {
    for (const char* e :
         {"aac", "aif", "aiff", "flac", "m4a", "m4b", "mp3", "mp4", "oga", "ogg", "wav"}) {
        EXPECT_TRUE(is_supported_audio_extension(e)) << e;
    }
    for (const char* e : {"FLAC", "Mp3", "opus", "wma", "ape", "", ".mp3"}) {
        EXPECT_FALSE(is_supported_audio_extension(e)) << e;
    }
}

// The expected list is worked out by asking is_path_under_folder about each pair, so the two
// functions cannot drift apart. Candidates keep their order, and "rockabilly" is there to catch a
// match on a bare prefix of "rock".
TEST(PathHelpers, RetainPathsOutsideRootsAgreesWithIsPathUnderFolder) {
    const std::vector<std::string> candidates = {"/x/music/a.mp3",
                                                 "/x/music/rock/b.mp3",
                                                 "/x/music/rockabilly/c.mp3",
                                                 "/x/Music/d.mp3",
                                                 "/x/music",
                                                 "/y/e.mp3",
                                                 "/x/music/rock",
                                                 "rel/f.mp3"};
    const std::vector<std::vector<std::string>> root_sets = {
        {},   {"/x/music/rock"}, {"/x/music/"},     {"/"}, {"/x/music/rock", "/y"},
        {""}, {"/x/Music"},      {"/x/music/rock/"}};
    for (const auto& roots : root_sets) {
        std::vector<std::string> expected;
        for (const auto& c : candidates) {
            bool covered = false;
            for (const auto& r : roots) covered = covered || is_path_under_folder(c, r);
            if (!covered) expected.push_back(c);
        }
        EXPECT_EQ(retain_paths_outside_roots(candidates, roots), expected)
            << (roots.empty() ? "(none)" : roots.front());
    }
}

// Compares the reported time with what stat gives for a file just written.
TEST(PathHelpers, FileCreationSeconds) {
    char tmpl[] = "/tmp/tavro-times-XXXXXX";
    std::filesystem::path dir = mkdtemp(tmpl);
    auto file = (dir / "a.mp3").string();
    std::ofstream(file) << "x";
    auto got = file_creation_seconds(file);
    ASSERT_TRUE(got.has_value());
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The birth time where the file system keeps one, else the modification time.
    EXPECT_LE(*got, st.st_mtim.tv_sec);
    // The file was made moments ago, so a creation time a minute or more before its modification
    // time would be wrong.
    EXPECT_GT(*got, st.st_mtim.tv_sec - 60);
    // A missing file gives no value, not a time of zero.
    EXPECT_FALSE(file_creation_seconds((dir / "missing.mp3").string()).has_value());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tavro
