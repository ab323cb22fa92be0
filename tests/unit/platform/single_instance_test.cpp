/*
 * Checks that one program instance holds a folder and that later starts pass their arguments to
 * it. The first to acquire the folder becomes primary and serves messages; a later one encodes its
 * arguments and working folder, hands them over and learns whether that worked. On the receiving
 * side, relative arguments resolve against the sender's folder and the files are queued for
 * opening. Tests use new temporary folders, so a running player is not disturbed.
 */
#include "platform/single_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <stdexcept>

#include <gtest/gtest.h>

#include "../fake_host.h"
#include "host/open_paths.h"
#include "shell_handlers.h"

namespace tavro {
namespace {

std::string temp_folder() {
    char tmpl[] = "/tmp/tavro-si-XXXXXX";
    return ::mkdtemp(tmpl);
}

TEST(SingleInstance, FolderFollowsXdgRuntimeDirWhenAbsolute) {
    EXPECT_EQ(instance_folder("/run/user/5", 5), "/run/user/5/com.nuvix.tavroplayer");
    // The fallback lies in the shared /tmp, so the user id becomes part of the name and keeps
    // users apart.
    EXPECT_EQ(instance_folder("relative", 5), "/tmp/com.nuvix.tavroplayer-5");
    EXPECT_EQ(instance_folder("", 5), "/tmp/com.nuvix.tavroplayer-5");
    EXPECT_EQ(instance_folder(nullptr, 7), "/tmp/com.nuvix.tavroplayer-7");
}

TEST(SingleInstance, PrivateFolderRules) {
    std::string base = temp_folder();
    std::string made = base + "/made";
    ensure_private_folder(made, ::getuid());
    struct stat st;
    ASSERT_EQ(::lstat(made.c_str(), &st), 0);
    // The mask includes the set-id and sticky bits, so the mode must be exactly 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // mkdir reduces its mode by the umask, so chmod sets 0755 again to make the folder readable by
    // others for certain. An existing folder like this is refused.
    std::string open = base + "/open";
    ::mkdir(open.c_str(), 0755);
    ::chmod(open.c_str(), 0755);
    EXPECT_THROW(ensure_private_folder(open, ::getuid()), std::runtime_error);
    // The link leads to a folder that passes by itself, so the refusal is due to the link.
    std::string link = base + "/link";
    ::symlink(made.c_str(), link.c_str());
    EXPECT_THROW(ensure_private_folder(link, ::getuid()), std::runtime_error);
    // Same folder, but the expected owner is another user id.
    EXPECT_THROW(ensure_private_folder(made, ::getuid() + 1), std::runtime_error);
    std::filesystem::remove_all(base);
}

TEST(SingleInstance, MessageRoundTripAndRefusals) {
    SecondStart s{{"/usr/bin/tavro-player", "a b.flac", "\xff"}, "/home/u"};
    auto back = decode_second_start(encode_second_start(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->argv[1], "a b.flac");
    // A lone 0xff byte is not valid UTF-8 and comes back as U+FFFD, whose three bytes are ef bf
    // bd. Such an argument therefore does not survive the trip unchanged.
    EXPECT_EQ(back->argv[2], "\xef\xbf\xbd");
    EXPECT_EQ(back->cwd, "/home/u");
    // In turn: no JSON, not an object, argv not a list, an item that is not a string, and no cwd.
    for (const char* bad :
         {"", "[]", R"({"argv":"x","cwd":"/"})", R"({"argv":[1],"cwd":"/"})", R"({"argv":[]})"}) {
        EXPECT_FALSE(decode_second_start(bad)) << bad;
    }
}

TEST(SingleInstance, SecondHolderHandsOverToTheFirst) {
    std::string folder = temp_folder() + "/inst";
    auto first = SingleInstance::acquire(folder);
    ASSERT_TRUE(first->primary());
    // The promise passes the message from the serving callback to the test, and get() below waits
    // for it. It can be set only once, so a second delivery would throw.
    std::promise<SecondStart> got;
    first->serve([&](SecondStart s) { got.set_value(std::move(s)); });
    auto second = SingleInstance::acquire(folder);
    EXPECT_FALSE(second->primary());
    EXPECT_TRUE(second->hand_over({{"/bin/x", "song.flac"}, "/music"}));
    auto s = got.get_future().get();
    EXPECT_EQ(s.argv, (std::vector<std::string>{"/bin/x", "song.flac"}));
    EXPECT_EQ(s.cwd, "/music");
}

// However large the list, and whatever the holder does, a hand-over either arrives whole or
// gives up.
TEST(SingleInstance, ArgumentsOfAnySizeArriveWhole) {
    std::string folder = temp_folder() + "/inst";
    auto first = SingleInstance::acquire(folder);
    std::promise<SecondStart> got;
    first->serve([&](SecondStart s) { got.set_value(std::move(s)); });
    // Each path has 3 + 248 + 5 = 256 characters, as the numbers 10000 to 21999 keep five digits.
    // They all differ, so a lost or swapped path shows in the comparison.
    SecondStart sent{{"/bin/x"}, "/music"};
    // Over 3 MiB: 12,000 paths of 256 bytes.
    for (int i = 0; i < 12000; ++i)
        sent.argv.push_back("/m/" + std::string(248, 'a') + std::to_string(10000 + i));
    EXPECT_TRUE(SingleInstance::acquire(folder)->hand_over(sent));
    EXPECT_EQ(got.get_future().get().argv, sent.argv);
}

TEST(SingleInstance, AHandOverToAHolderThatDoesNotAnswerGivesUp) {
    // One path makes a short message, which can be sent before anybody reads it; 20,000 paths of
    // 200 bytes come to 4,000,000 bytes and tend to block the sender. Both ways of waiting have to
    // end at the time limit.
    for (std::size_t paths : {1, 20000}) {
        std::string folder = temp_folder() + "/inst";
        // It holds the lock and listens, but never takes a connection.
        auto silent = SingleInstance::acquire(folder);
        ASSERT_TRUE(silent->primary());
        SecondStart s{{"/bin/x"}, "/"};
        // Keeps the program path in front and appends as many filler arguments as the case asks
        // for.
        s.argv.resize(paths + 1, std::string(200, 'p'));
        EXPECT_FALSE(SingleInstance::acquire(folder)->hand_over(s, std::chrono::milliseconds(300)))
            << paths;
    }
}

TEST(SecondStart, TheSendersProgramPathIsDroppedByItsPosition) {
    // Made canonical so that the expected paths still match if the temporary folder is reached
    // through a link.
    std::string dir = std::filesystem::canonical(temp_folder()).string();
    std::string song = dir + "/song.flac", copy = dir + "/tavro-player-copy";
    for (const auto& p : {song, copy}) std::fclose(std::fopen(p.c_str(), "w"));
    const std::string running = current_executable_path().value_or("/proc/self/exe");
    struct Case {
        std::vector<std::string> argv;
        std::vector<std::string> queued;
    };
    // Linux adds " (deleted)" to the executable's link once the file has been replaced. Comparing
    // the first argument with the running program would miss that case and the copy, so its
    // position decides.
    const Case cases[] = {
        {{running, song}, {song}},
        // Another copy of the program, or the upgraded binary at the running one's path.
        {{copy, song}, {song}},
        {{running + " (deleted)", song}, {song}},
        // A path given as an argument is one, whatever file it names.
        {{running, copy, song}, {copy, song}},
        {{running}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        FakeHost host;
        auto pending = std::make_shared<PendingOpenPaths>();
        // The handler finds the queue through the application state, so it has to be registered
        // before the call.
        host.app.state().manage(pending);
        on_second_instance(host.app, c.argv, dir);
        // The lambda returns a copy of the queue, so the comparison works on a snapshot.
        EXPECT_EQ(pending->paths.with([](auto& q) { return q; }), c.queued) << c.argv.size();
        ASSERT_FALSE(host.events().empty());
        // The event goes out even when nothing was queued, as in the last two cases.
        EXPECT_EQ(host.events().front().event, "app:open-paths");
    }
    std::filesystem::remove_all(dir);
}

TEST(SecondStart, RelativeArgumentsResolveAgainstTheSendersFolder) {
    // Spaces around a name are trimmed before joining, so " b.flac " becomes "/music/b.flac".
    // Absolute paths and blank entries pass through unchanged, which keeps every argument at its
    // position.
    EXPECT_EQ(resolve_against({"/bin/x", "a.flac", " b.flac ", "/abs.flac", "", "   "}, "/music"),
              (std::vector<std::string>{"/bin/x", "/music/a.flac", "/music/b.flac", "/abs.flac", "",
                                        "   "}));
    // The root folder must not give a doubled slash, and without a folder the argument stays
    // relative.
    EXPECT_EQ(resolve_against({"a.flac"}, "/"), (std::vector<std::string>{"/a.flac"}));
    EXPECT_EQ(resolve_against({"a.flac"}, ""), (std::vector<std::string>{"a.flac"}));
}

}  // namespace
}  // namespace tavro
