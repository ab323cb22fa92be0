/*
 * Checks what reaches the process launcher when an item is shown in its folder or an external
 * program is opened. show_in_folder first offers the item's URI to a callback: true ends the
 * matter, while false makes it launch xdg-open with the URI of the containing folder. Recorded
 * argument lists are compared whole, so an extra, missing or split argument fails. The failure
 * tests use a launcher that throws and a SpawnLauncher given programs that cannot start.
 */
#include "music/files/external_programs.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "base/errors.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;

using Calls = std::vector<std::vector<std::string>>;

// Its exception text must come out again at the end of the show_in_folder log line, which shows
// that the cause is passed on and the exception is not.
class FailingLauncher : public Launcher {
  public:
    void spawn(const std::vector<std::string>&) override {
        throw std::runtime_error("No such file or directory (os error 2)");
    }
};

TEST(ShowInFolder, TheFileManagerGetsTheItemsUri) {
    RecordingLauncher launcher;
    std::vector<std::string> asked;
    show_in_folder("/music/My Album/-01 #1.mp3", launcher, [&](const std::string& uri) {
        asked.push_back(uri);
        return true;
    });
    EXPECT_EQ(asked, std::vector<std::string>{"file:///music/My%20Album/-01%20%231.mp3"});
    EXPECT_TRUE(launcher.calls().empty());
}

TEST(ShowInFolder, WithoutAFileManagerTheFolderOpensByUri) {
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    const std::string cwd = here;
    struct Case {
        std::string path;
        std::string folder_uri;
    };
    // The folder is the parent of the path once that is made absolute and normalised:
    // "/music/a/./b/../c.mp3" becomes /music/a/c.mp3 and gives /music/a. A trailing slash is
    // dropped first, so "/music/a/b/" also gives /music/a, and "/" is its own parent. In URI form
    // a name with a leading dash cannot be read as an option.
    const Case cases[] = {
        {"/music/-a/-b.mp3", "file:///music/-a"},
        {"/music/a/b/", "file:///music/a"},
        {"/music/a/./b/../c.mp3", "file:///music/a"},
        {"-song.mp3", "file://" + cwd},
        {"/", "file:///"},
    };
    for (const auto& c : cases) {
        RecordingLauncher launcher;
        show_in_folder(c.path, launcher, [](const std::string&) { return false; });
        EXPECT_EQ(launcher.calls(), (Calls{{"xdg-open", c.folder_uri}})) << c.path;
    }
}

TEST(ShowInFolder, NeverFailsAndANulShowsNothing) {
    RecordingLauncher launcher;
    bool asked = false;
    // The explicit length 5 keeps the NUL and the "/b" after it; built from the bare literal, the
    // string would end at "/a" and be a valid path.
    show_in_folder(std::string("/a\0/b", 5), launcher, [&](const std::string&) {
        asked = true;
        return true;
    });
    EXPECT_FALSE(asked);
    EXPECT_TRUE(launcher.calls().empty());

    FailingLauncher failing;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    show_in_folder("/music/a.mp3", failing, [](const std::string&) { return false; });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed\n");
    // The log says why nothing opened.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "show_in_folder: no file manager answered on the session bus, and xdg-open cannot "
              "start: No such file or directory (os error 2)\n");
}

TEST(ExternalProgram, ArgumentsPassAsGivenInOrder) {
    RecordingLauncher launcher;
    open_external_program(launcher, "/usr/bin/editor", {"$(id)", "a b", "; rm -rf /", "", "-x"});
    open_external_program(launcher, "editor", {});
    EXPECT_EQ(launcher.calls(),
              (Calls{{"/usr/bin/editor", "$(id)", "a b", "; rm -rf /", "", "-x"}, {"editor"}}));
}

TEST(ExternalProgram, AProgramThatCannotStartNamesTheOsError) {
    SpawnLauncher launcher;
    struct Case {
        const char* program;
        const char* error;
    };
    // /tmp exists but is a directory, so running it gives error 13, not the error 2 of a missing
    // program.
    const Case cases[] = {
        {"/nonexistent/editor", "Failed to launch program: No such file or directory (os error 2)"},
        {"tavro-no-such-program",
         "Failed to launch program: No such file or directory (os error 2)"},
        {"/tmp", "Failed to launch program: Permission denied (os error 13)"},
    };
    for (const auto& c : cases) {
        try {
            open_external_program(launcher, c.program, {});
            ADD_FAILURE() << c.program << " started";
        } catch (const CommandError& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.program;
        }
    }
}

}  // namespace
}  // namespace tavro
