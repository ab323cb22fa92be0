/*
 * Creates and deletes real folders and files under the fixture's scratch root, and compares
 * returned paths and error texts exactly. A new folder's name goes through trimming, then
 * plain_folder_name, and only then are the parent and the existing entries looked at. Deletion is
 * tested on both sides of a link, because removing a tree must take the links in it and leave what
 * they point to.
 */
#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "files_fixture.h"
#include "music/files/create_folder.h"
#include "music/files/delete_entries.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

using testing_support::FilesFixture;

class FolderEdits : public FilesFixture {
  protected:
    std::string create_error(const std::string& parent, const std::string& name) {
        return error_of([&] { create_folder(parent, name); });
    }
};

TEST(FolderName, OnePlainPartPassesAndNothingElse) {
    struct Case {
        const char* name;
        const char* folder;  // nullptr: refused
    };
    // Separators and "." after the name are dropped, so "x/." gives "x", but the same parts in
    // front of it are refused. A backslash counts as a separator and one letter with a colon as a
    // drive prefix, even though Linux allows both in names; "ab:c" passes since two letters are no
    // drive.
    const Case cases[] = {
        {"x", "x"},           {"x/", "x"},       {"x\\", "x"},
        {"x//", "x"},         {"x/.", "x"},      {".hidden", ".hidden"},
        {"a*?", "a*?"},       {"ab:c", "ab:c"},  {"a/b", nullptr},
        {"a\\b", nullptr},    {"..", nullptr},   {".", nullptr},
        {"./x", nullptr},     {"x/..", nullptr}, {"C:", nullptr},
        {"C:x", nullptr},     {"\\x", nullptr},  {"/x", nullptr},
        {"//srv/s", nullptr}, {"", nullptr},
    };
    for (const auto& c : cases) {
        auto got = plain_folder_name(c.name);
        if (c.folder) {
            EXPECT_EQ(got, std::optional<std::string>(c.folder)) << c.name;
        } else {
            EXPECT_EQ(got, std::nullopt) << c.name;
        }
    }
    // With length 3 the NUL stays inside the name; cut at the NUL it would be "a", which is
    // acceptable.
    EXPECT_EQ(plain_folder_name(std::string("a\0b", 3)), std::nullopt);
}

TEST_F(FolderEdits, CreatesOneFolderUnderTheTrimmedName) {
    // U+3000 is a wide space outside ASCII, so trimming has to know Unicode white space and not
    // just blanks and tabs.
    EXPECT_EQ(create_folder(root.string(), " \u3000New\t"), at("New"));
    EXPECT_EQ(create_folder(root.string() + "/", "x/"), at("x"));
    EXPECT_EQ(create_folder(root.string(), "*"), at("*"));  // a legal name on Linux
    struct stat st {};
    EXPECT_EQ(::stat(at("New").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Through a linked parent, the answer is the folder's own path.
    fs::create_directory_symlink(root / "New", root / "link");
    EXPECT_EQ(create_folder(at("link"), "inner"), at("New/inner"));
}

TEST_F(FolderEdits, CreateChecksInOrderAndCreatesNothingOnRefusal) {
    write(root / "file", "f");
    fs::create_directory(root / "taken");
    fs::create_symlink("/nonexistent", root / "dangling");
    struct Case {
        std::string parent, name, error;
    };
    // The first two cases have both a bad name and a missing parent, and the name's error wins,
    // which fixes the order of the checks. The dangling link counts as an existing entry although
    // following it finds nothing, so a check that follows links would miss it.
    const Case cases[] = {
        {at("missing"), "   ", "Folder name cannot be empty"},
        {at("missing"), "a/b", "Folder name contains invalid path characters"},
        {root.string(), std::string("a\0b", 3), "Folder name contains invalid path characters"},
        {root.string(), "..", "Folder name contains invalid path characters"},
        {at("missing"), "x", "Parent folder does not exist"},
        {at("file"), "x", "Parent folder does not exist"},
        {root.string(), "file", "Folder already exists"},
        {root.string(), "taken", "Folder already exists"},
        {root.string(), "dangling", "Folder already exists"},
    };
    for (const auto& c : cases) EXPECT_EQ(create_error(c.parent, c.name), c.error) << c.name;
    // A name with a NUL, passed on as a C string, would have created "a", and so would "a/b" if
    // its parents were made on the way.
    EXPECT_FALSE(there(root / "a"));
}

TEST_F(FolderEdits, DeletingAFolderNeverFollowsALinkOutOfIt) {
    write(root / "keep" / "precious.mp3", "p");
    write(root / "gone" / "a.mp3", "a");
    write(root / "gone" / "deep" / "deeper" / "b.flac", "b");
    ::chmod(write(root / "gone" / "ro.mp3", "r").c_str(), 0444);
    // Two links lead out of the tree, one to a folder and one to a file. A walk that went through
    // to-keep would delete precious.mp3, so the later read of that file is the real check.
    fs::create_directory_symlink(root / "keep", root / "gone" / "deep" / "to-keep");
    fs::create_symlink(root / "keep" / "precious.mp3", root / "gone" / "file-link");
    delete_folder(at("gone"));
    EXPECT_FALSE(there(root / "gone"));
    EXPECT_EQ(read(root / "keep" / "precious.mp3"), "p");

    // A link given as the folder goes itself; what it names stays.
    fs::create_directory_symlink(root / "keep", root / "link");
    delete_folder(at("link"));
    EXPECT_FALSE(there(root / "link"));
    EXPECT_EQ(read(root / "keep" / "precious.mp3"), "p");
}

TEST_F(FolderEdits, DeletesAFileWhateverItsMode) {
    auto song = write(root / "ro.mp3", "x");
    // Unlinking needs write permission on the folder, not on the file, so mode 0444 must not stop
    // the deletion.
    ASSERT_EQ(::chmod(song.c_str(), 0444), 0);
    delete_music_file(song);
    EXPECT_FALSE(there(song));
}

TEST_F(FolderEdits, DeleteFailuresAreOsErrors) {
    write(root / "file.mp3", "f");
    fs::create_directory(root / "dir");
    struct Case {
        std::function<void()> call;
        const char* error;
    };
    // Each function refuses the other's kind of entry: a file given as a folder is error 20, and a
    // folder given as a file is error 21. Both entries must still be there afterwards.
    const Case cases[] = {
        {[&] { delete_folder(at("missing")); }, "No such file or directory (os error 2)"},
        {[&] { delete_folder(at("file.mp3")); }, "Not a directory (os error 20)"},
        {[&] { delete_music_file(at("missing.mp3")); }, "No such file or directory (os error 2)"},
        {[&] { delete_music_file(at("dir")); }, "Is a directory (os error 21)"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.call), c.error);
    EXPECT_TRUE(there(root / "file.mp3"));
    EXPECT_TRUE(there(root / "dir"));
}

}  // namespace
}  // namespace tavro
