/*
 * Runs the rename preview against real files in a temporary folder and compares the proposed rows.
 * Each test creates files by name, calls the preview through a helper that flattens a row into one
 * line of text, and checks content and order together. The helper also checks on each row that
 * path, status and error agree, so those rules hold for the folder listings without being
 * repeated.
 */
#include "toolbox/rename_preview.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace tavro {
namespace {

namespace fs = std::filesystem;

// Files here hold no audio: the rules read names only, and the tags step finds no tags.
class RenamePreview : public ::testing::Test {
  protected:
    // mkdtemp writes the generated name into its argument, so the template must be a writable
    // array. The path is made canonical once the folder exists, which keeps symlinks in the
    // temporary path out of the comparisons.
    void SetUp() override {
        char tmpl[] = "/tmp/tavro-rename-XXXXXX";
        root = fs::canonical(::mkdtemp(tmpl));
    }
    void TearDown() override { fs::remove_all(root); }

    // Parent folders are made first so that names like "sub/06 deep.mp3" work. The stream is a
    // temporary, so the file is closed before the preview looks at it.
    void touch(const std::string& rel) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << "not audio";
    }
    // "name -> new name (status)" per row, in answer order.
    std::vector<std::string> rows(const std::string& path, RenameConfig config) {
        std::vector<std::string> out;
        for (const auto& r : preview_rename(path, config)) {
            // The row's path is the path as asked plus the name, with exactly one slash between
            // them even when the caller's path already ends in one.
            EXPECT_EQ(r.original_path, (path.back() == '/' ? path : path + "/") + r.original_name);
            // An error text is present exactly when the row is skipped, and a skipped row proposes
            // its own old name, so applying it would change nothing.
            EXPECT_EQ(r.error.has_value(), r.status == "skipped") << r.original_name;
            if (r.status == "skipped") {
                EXPECT_EQ(r.new_name, r.original_name);
            }
            out.push_back(r.original_name + " -> " + r.new_name + " (" + r.status +
                          (r.error ? ": " + *r.error : "") + ")");
        }
        return out;
    }

    fs::path root;
    // Mode, template, then the switches for the track and source rules: here only leading track
    // numbers are removed.
    const RenameConfig track_rule{"rules", "", true, false};
};

// Only direct entries count, and links are judged by their target: a link to a file gets a row, a
// link to a folder or to nothing does not. A folder named like a song is left out, ".mp3" has no
// extension, and the extension matches in either case but is kept as written.
TEST_F(RenamePreview, OnlyTheFoldersOwnAudioFilesGetRows) {
    for (auto name : {"01 a.mp3", "02 SONG.FLAC", "03 cover.jpg", "04 noext", ".mp3", "05 x.mP3",
                      "sub/06 deep.mp3", "07 dir.mp3/08 inner.mp3"}) {
        touch(name);
    }
    fs::create_symlink(root / "01 a.mp3", root / "09 link.mp3");
    fs::create_symlink(root / "sub", root / "10 dirlink.mp3");
    fs::create_symlink(root / "missing.mp3", root / "11 broken.mp3");
    std::vector<std::string> expected = {
        "01 a.mp3 -> a.mp3 (rules)", "02 SONG.FLAC -> SONG.FLAC (rules)",
        "05 x.mP3 -> x.mP3 (rules)", "09 link.mp3 -> link.mp3 (rules)"};
    EXPECT_EQ(rows(root.string(), track_rule), expected);
    EXPECT_EQ(rows(root.string() + "/", track_rule), expected);
}

// A file as root gives a single row for itself. A linked folder is followed, yet its rows keep the
// link's path, which the check inside rows() confirms. A missing or empty path gives an empty
// list, not an error.
TEST_F(RenamePreview, ARootThatIsAFileOrALinkOrMissing) {
    touch("album/01 a.mp3");
    const std::string file = (root / "album/01 a.mp3").string();
    auto single = preview_rename(file, track_rule);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].original_path, file);
    EXPECT_EQ(single[0].original_name, "01 a.mp3");
    EXPECT_EQ(single[0].new_name, "a.mp3");

    fs::create_symlink(root / "album", root / "linked");
    EXPECT_EQ(rows((root / "linked").string(), track_rule),
              std::vector<std::string>{"01 a.mp3 -> a.mp3 (rules)"});
    EXPECT_TRUE(preview_rename((root / "nothing").string(), track_rule).empty());
    EXPECT_TRUE(preview_rename("", track_rule).empty());
}

// Renamed rows come first, then skipped ones, each group in byte order: space, digits, "B", "[",
// "b". With both rules off " c.mp3" still gets a new name, because trimming alone changes it.
TEST_F(RenamePreview, ModesAndSkippedRowsSortedLast) {
    for (auto name : {"b.mp3", "B.mp3", "01 a.mp3", " c.mp3", "[Live] 02 - d.mp3"}) touch(name);
    const std::string dir = root.string();
    const std::string no_rule = "No rules matched or missing tags";
    auto skip = [&](std::string name, const std::string& why) {
        return name + " -> " + name + " (skipped: " + why + ")";
    };
    using Rows = std::vector<std::string>;
    struct Case {
        RenameConfig config;
        Rows expected;
    } cases[] = {
        {track_rule,
         {" c.mp3 -> c.mp3 (rules)", "01 a.mp3 -> a.mp3 (rules)", skip("B.mp3", no_rule),
          skip("[Live] 02 - d.mp3", no_rule), skip("b.mp3", no_rule)}},
        {{"rules", "", false, false},
         {" c.mp3 -> c.mp3 (rules)", skip("01 a.mp3", no_rule), skip("B.mp3", no_rule),
          skip("[Live] 02 - d.mp3", no_rule), skip("b.mp3", no_rule)}},
        // Without tags the tags step finds nothing; "auto" then applies the rules.
        {{"auto", "{title}", true, true},
         {" c.mp3 -> c.mp3 (rules)", "01 a.mp3 -> a.mp3 (rules)",
          "[Live] 02 - d.mp3 -> 02 - d.mp3 (rules)", skip("B.mp3", no_rule),
          skip("b.mp3", no_rule)}},
        {{"tags", "{title}", true, true},
         {skip(" c.mp3", "Missing tags"), skip("01 a.mp3", "Missing tags"),
          skip("B.mp3", "Missing tags"), skip("[Live] 02 - d.mp3", "Missing tags"),
          skip("b.mp3", "Missing tags")}},
    };
    for (const auto& c : cases) EXPECT_EQ(rows(dir, c.config), c.expected) << c.config.mode;
    // Modes match exactly, including case. An unknown mode applies neither tags nor rules, so even
    // " c.mp3", which trimming would change, is skipped.
    for (const char* mode : {"Tags", "", "RULES"}) {
        EXPECT_EQ(rows(dir, {mode, "{title}", true, true}),
                  (Rows{skip(" c.mp3", no_rule), skip("01 a.mp3", no_rule), skip("B.mp3", no_rule),
                        skip("[Live] 02 - d.mp3", no_rule), skip("b.mp3", no_rule)}))
            << mode;
    }
}

// When two files would get one name, both are skipped, so neither wins by order. "03 Outro.mp3" is
// refused because "Outro.mp3" exists, although that file is not renamed itself. For "04 .mp3" the
// rule empties the stem, which would leave the hidden name ".mp3".
TEST_F(RenamePreview, ProposalsThatWouldHideOrLoseASongAreSkipped) {
    for (auto name : {"01 Intro.mp3", "02 Intro.mp3", "03 Outro.mp3", "Outro.mp3", "04 .mp3",
                      "[Live] .hidden.mp3", "05 Song.mp3"}) {
        touch(name);
    }
    const std::string no_rule = "No rules matched or missing tags";
    auto skip = [&](std::string name, const std::string& why) {
        return name + " -> " + name + " (skipped: " + why + ")";
    };
    EXPECT_EQ(rows(root.string(), {"rules", "", true, true}),
              (std::vector<std::string>{
                  "05 Song.mp3 -> Song.mp3 (rules)",
                  skip("01 Intro.mp3", "与其他文件的新文件名相同"),
                  skip("02 Intro.mp3", "与其他文件的新文件名相同"),
                  skip("03 Outro.mp3", "文件夹中已有同名文件"),
                  skip("04 .mp3", "新文件名为空或以点号开头"),
                  skip("Outro.mp3", no_rule),
                  skip("[Live] .hidden.mp3", "新文件名为空或以点号开头"),
              }));
    // A root that is the file itself looks in the file's folder.
    auto single = preview_rename((root / "03 Outro.mp3").string(), {"rules", "", true, false});
    ASSERT_EQ(single.size(), 1u);
    // The clash is found on disk, since a single-file preview has no row for "Outro.mp3" to
    // compare with.
    EXPECT_EQ(single[0].error, "文件夹中已有同名文件");
}

// The byte 0xFF cannot occur in UTF-8. Such a file is left out altogether instead of being listed
// as skipped, and the other files still get their rows.
TEST_F(RenamePreview, NamesThatAreNotUtf8GetNoRow) {
    touch("01 ok.mp3");
    std::ofstream(root / "02 bad\xff.mp3") << "x";
    EXPECT_EQ(rows(root.string(), track_rule),
              std::vector<std::string>{"01 ok.mp3 -> ok.mp3 (rules)"});
}

}  // namespace
}  // namespace tavro
