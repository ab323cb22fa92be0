// The listening commands through the program's command table: they never hold up the main
// thread while a long job has the database, and they keep their call order.
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../fake_host.h"
#include "dispatcher.h"
#include "player/types.h"
#include "stats_db_fixture.h"

namespace tavro::testing_support {
namespace {

// Sends commands through dispatch_command with the test database and a minimal player in the app's
// state. The tests take the database lock themselves to play the part of a long job, then check
// which commands still answer and in what order the waiting ones run.
class StatisticsCommands : public StatsDb {
  protected:
    void SetUp() override {
        StatsDb::SetUp();
        // The commands get the same database object that the tests lock, so holding its guard
        // really blocks them.
        host.app.state().manage(db);
        // The playback commands need a player state to work on. It gets an empty media controls
        // slot and a channel of its own.
        auto player = std::make_shared<PlayerState>();
        player->shared = std::make_shared<PlaybackShared>();
        player->media_controls = std::make_shared<Poisonable<std::shared_ptr<MediaControls>>>();
        player->command_tx = std::make_shared<Poisonable<std::shared_ptr<PlayerChannel>>>(
            std::make_shared<PlayerChannel>());
        player->output_device = std::make_shared<Poisonable<OutputDeviceState>>();
        host.app.state().manage(player);
        a = add_song("/m/a.flac", "title = 'A', artist = 'X', duration = 200");
        b = add_song("/m/b.flac", "title = 'B', artist = 'Y', duration = 300");
    }

    // Calls the command; its reply is to be awaited.
    std::shared_future<Reply> call(const std::string& name, const std::string& args = "{}") {
        // The reply can arrive after this function has returned, so the callback keeps the promise
        // alive through a shared pointer. A promise can't be copied, and the pointer also lets the
        // callback be copied.
        auto done = std::make_shared<std::promise<Reply>>();
        std::shared_future<Reply> answer = done->get_future().share();
        CommandCall c;
        c.command = name;
        c.args = ArgumentBody::read(args).second;
        c.reply = [done](Reply r) { done->set_value(std::move(r)); };
        EXPECT_TRUE(dispatch_command(host.app, std::move(c)));
        return answer;
    }
    // Builds the arguments of record_play with 60 of 200 seconds heard. The path goes into the
    // JSON unescaped, so it must not contain quotes or backslashes.
    static std::string listen(const std::string& path) {
        return R"({"payload":{"songPath":")" + path +
               R"(","title":"T","listenedMs":60000,"durationMs":200000,"artist":"X",)"
               R"("album":"","trackNumber":null}})";
    }
    // The reply's text; "no answer" for a call stuck for a minute.
    static std::string text_of(const std::shared_future<Reply>& answer) {
        // The time limit turns a call that never answers into a failed comparison instead of a
        // test run that hangs.
        if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
            return "no answer";
        return answer.get().json;
    }

    FakeHost host;
    std::int64_t a = 0, b = 0;
};

TEST_F(StatisticsCommands, PlaybackAnswersWhileAJobHoldsTheDatabase) {
    // These commands don't need the database, so each must give its usual reply while the lock is
    // held.
    struct {
        const char* command;
        const char* args;
        const char* reply;
    } playback[] = {
        {"pause_audio", "{}", "null"},
        {"set_volume", R"({"volume":0.4})", "null"},
        {"seek_audio", R"({"time":12.5,"isPlaying":true,"requestId":3})", "null"},
        {"get_playback_progress", "{}", "0"},
    };
    // The guard sits in a unique_ptr so that the test can release it midway with reset().
    auto held = std::make_unique<DbState::Guard>(db->lock());
    // The page's calls, on a thread of their own: were any of them to wait for the lock, the
    // main thread would be stuck with them.
    auto page = std::async(std::launch::async, [&] {
        // The listening calls go first and are not awaited here. The playback calls therefore run
        // with database work already waiting, which is the situation that could block them.
        std::vector<std::shared_future<Reply>> listens{
            call("record_play", listen("/m/a.flac")),
            call("add_to_history", R"({"songPath":"/m/a.flac"})"),
            call("get_recent_history", R"({"limit":10})"),
            call("get_format_distribution"),
            call("get_quality_distribution"),
        };
        std::vector<std::string> answers;
        // Each playback reply is awaited before the next call, all while the lock is still held.
        for (const auto& p : playback) answers.push_back(text_of(call(p.command, p.args)));
        return std::make_pair(std::move(listens), std::move(answers));
    });
    const bool returned = page.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // The lock must be released before the assertion can leave the test. The future from
    // std::async waits for its thread when destroyed, so a page thread stuck on the lock would
    // otherwise hang the test.
    held.reset();
    ASSERT_TRUE(returned) << "a call made the main thread wait for the database";
    auto [listens, answers] = page.get();
    for (size_t i = 0; i < std::size(playback); ++i)
        EXPECT_EQ(answers[i], playback[i].reply) << playback[i].command;
    // Once the lock is free, the queued calls answer as they did on the main thread.
    EXPECT_EQ(text_of(listens[0]), "null");
    // The add was queued before the history read, so the read must already show song a.
    EXPECT_EQ(text_of(listens[1]), "null");
    EXPECT_NE(text_of(listens[2]).find(R"("songPath":"/m/a.flac")"), std::string::npos);
    // Both songs of the fixture fall under "other", in the format list and in the quality list
    // alike.
    EXPECT_NE(text_of(listens[3]).find(R"("other":2)"), std::string::npos) << text_of(listens[3]);
    EXPECT_NE(text_of(listens[4]).find(R"("other":2)"), std::string::npos) << text_of(listens[4]);
    // The row ids show that the listen was written before the history entry, in the order of the
    // calls.
    EXPECT_EQ(column("SELECT event FROM play_history ORDER BY id"),
              (std::vector<std::string>{"play", "recent"}));
}

TEST_F(StatisticsCommands, ListensAndReadsKeepTheirCallOrder) {
    auto held = std::make_unique<DbState::Guard>(db->lock());
    // The page thread fills this list, and the test reads it only after that thread has finished,
    // so no lock is needed.
    std::vector<std::shared_future<Reply>> answers;
    auto page = std::async(std::launch::async, [&] {
        // The uneven pattern b, a, b, b, a makes a swap, a grouping or a reversal visible in the
        // stored ids, apart from trading equal songs.
        for (const char* path : {"/m/b.flac", "/m/a.flac", "/m/b.flac", "/m/b.flac", "/m/a.flac"})
            answers.push_back(call("record_play", listen(path)));
        answers.push_back(call("get_recent_history"));
        answers.push_back(call("add_to_history", R"({"songPath":"/m/b.flac"})"));
        answers.push_back(call("get_recent_history"));
        // A job called after them starts after them: the history it clears holds 'b'.
        answers.push_back(call("clear_recent_history"));
    });
    const bool returned = page.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    held.reset();
    ASSERT_TRUE(returned) << "a call made the main thread wait for the database";
    // Waits for every reply before looking at the tables, since the calls may still be running
    // after the lock is released.
    for (const auto& answer : answers) text_of(answer);
    const auto id = [](std::int64_t v) { return std::to_string(v); };
    EXPECT_EQ(column("SELECT song_id FROM play_history WHERE event = 'play' ORDER BY id"),
              (std::vector<std::string>{id(b), id(a), id(b), id(b), id(a)}));
    // The replies are numbered by call: 0 to 4 are listens, 5 is the first history read and 7 the
    // second. The first is empty because listens don't count as history and the add comes later;
    // the second shows b. The final count of 0 shows that the clearing ran after both.
    EXPECT_EQ(text_of(answers[5]), "[]");
    EXPECT_NE(text_of(answers[7]).find(R"("songPath":"/m/b.flac")"), std::string::npos);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM play_history WHERE event = 'recent'"), "0");
    // All five listens reached the totals, repeated songs included.
    EXPECT_EQ(scalar("SELECT total_play_count FROM global_stats"), "5");
}

// A refused argument answers at once, as before, and queues nothing.
TEST_F(StatisticsCommands, RefusedListensAnswerAtOnce) {
    // The lock stays held until the replies are in, so an answer can't have depended on the
    // database.
    auto held = std::make_unique<DbState::Guard>(db->lock());
    auto page = std::async(std::launch::async, [&] {
        // The first call lacks required fields, the second gives a number for a path, and the
        // third a negative limit where an unsigned number is expected. Each is awaited inside the
        // page thread, so a refusal that waited for the lock would not arrive in time.
        return std::vector<std::string>{
            text_of(call("record_play", R"({"payload":{"songPath":"/m/a.flac"}})")),
            text_of(call("add_to_history", R"({"songPath":5})")),
            text_of(call("get_recent_history", R"({"limit":-1})")),
        };
    });
    const bool returned = page.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    held.reset();
    ASSERT_TRUE(returned);
    for (const auto& text : page.get())
        EXPECT_NE(text.find("invalid args"), std::string::npos) << text;
}

}  // namespace
}  // namespace tavro::testing_support
