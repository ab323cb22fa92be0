/*
 * Covers the small pieces around playback: conversion between sample counts and seconds, cover
 * addresses, media keys, the command channel and the player state's error text and JSON. The
 * conversions, cover rules and key mapping are pure and run from tables. The channel tests depend
 * on call order: commands are queued and received first, then the sending side is closed, then the
 * receiving side, and each close changes what the next call returns.
 */
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "platform/media_controls.h"
#include "player/cover_url.h"
#include "player/progress.h"
#include "player/types.h"

namespace tavro {
namespace {

// Seconds are the count divided by rate times channels: 882000 / (44100 * 2) = 10. A zero rate or
// channel count gives 0 instead of a division by zero. In 32 bits, 4294967295 * 2 would wrap to
// 4294967294 and the last count would read as about 2 seconds, not 1.
TEST(PlaybackProgress, SecondsFromCountsRateAndChannels) {
    EXPECT_EQ(playback_seconds(0, 44100, 2), 0.0);
    EXPECT_EQ(playback_seconds(10ull * 44100 * 2, 44100, 2), 10.0);
    EXPECT_EQ(playback_seconds(1000, 0, 2), 0.0);
    EXPECT_EQ(playback_seconds(1000, 44100, 0), 0.0);
    // The product is formed in 64 bits.
    EXPECT_EQ(playback_seconds(8589934590ull, 4294967295u, 2), 1.0);
    PlaybackShared fresh;
    EXPECT_EQ(playback_seconds(fresh), 0.0);
}

TEST(PlaybackProgress, PositionCountRoundsHalfAwayAndSaturates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The count is t * r * c, rounded: 1.5 * 44100 * 2 = 132300. A product too large for 64 bits
    // gives the maximum, since converting such a double to an integer directly is undefined.
    struct Case {
        double t;
        std::uint32_t r, c;
        std::uint64_t want;
    } cases[] = {
        {1.5, 44100, 2, 132300},
        {0.25 / 44100, 44100, 2, 1},  // 0.5 rounds away from zero
        {0.0, 44100, 2, 0},
        {1e30, 44100, 2, std::numeric_limits<std::uint64_t>::max()},
    };
    for (const auto& c : cases) EXPECT_EQ(position_count(c.t, c.r, c.c), c.want) << c.t;
    EXPECT_EQ(clamp_seek_time(-5), 0.0);
    // NaN compares false with any number, so a bare "less than zero" check would let it through.
    EXPECT_EQ(clamp_seek_time(nan), 0.0);
    EXPECT_EQ(clamp_seek_time(12.5), 12.5);
}

TEST(CoverUrl, Rules) {
    struct Case {
        const char* in;
        std::optional<std::string> want;
    } cases[] = {
        {"   ", std::nullopt},
        {"", std::nullopt},
        {" /home/a/cover.jpg\n", "file:///home/a/cover.jpg"},
        {"/music/Ünïcode & co/#1 100%.png", "file:///music/%C3%9Cn%C3%AFcode%20%26%20co/%231%20100%25.png"},
        {"file:///x/y.jpg", "file:///x/y.jpg"},
        {"http://example.org/a.jpg", "http://example.org/a.jpg"},
        {"https://example.org/a.jpg", "https://example.org/a.jpg"},
        {"data:image/png;base64,AAAA", "data:image/png;base64,AAAA"},
        {"FILE:///x", std::nullopt},  // prefixes are case-sensitive; not an absolute path
        {"covers/a.jpg", std::nullopt},
        {"C:\\Music\\a.jpg", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_cover_url(c.in), c.want) << c.in;
}

TEST(MediaKeys, ButtonsBecomeEventsAndPlayPauseFollowsTheLastStatus) {
    // The playing flag matters for PlayPause alone: Play while playing still gives "player:play".
    struct Case {
        MediaKey key;
        bool playing;
        std::optional<std::string> want;
    } cases[] = {
        {MediaKey::Play, true, "player:play"},      {MediaKey::Pause, false, "player:pause"},
        {MediaKey::Next, false, "player:next"},     {MediaKey::Previous, true, "player:prev"},
        {MediaKey::PlayPause, true, "player:pause"}, {MediaKey::PlayPause, false, "player:play"},
        {MediaKey::Other, true, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(media_key_event(c.key, c.playing), c.want);
}

TEST(PlayerChannel, DeliversInOrderTimesOutAndRefusesAfterTheReceiverCloses) {
    PlayerChannel ch;
    EXPECT_FALSE(ch.recv_timeout(std::chrono::milliseconds(1)).has_value());
    ASSERT_TRUE(ch.send(PlayCommand{"/a.flac"}));
    ASSERT_TRUE(ch.send(SeekCommand{-5, true, 7}));
    auto first = ch.recv_timeout(std::chrono::milliseconds(1));
    ASSERT_TRUE(first && std::holds_alternative<PlayCommand>(*first));
    EXPECT_EQ(std::get<PlayCommand>(*first).path, "/a.flac");
    auto second = ch.recv_timeout(std::chrono::milliseconds(1));
    ASSERT_TRUE(second && std::holds_alternative<SeekCommand>(*second));
    EXPECT_EQ(std::get<SeekCommand>(*second).request_id, 7u);

    // The delay makes it likely that the receiver is already waiting when the command arrives; the
    // 10 seconds are a ceiling, not the expected wait.
    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ch.send(PauseCommand{});
    });
    auto woken = ch.recv_timeout(std::chrono::seconds(10));
    // Joined before the assertion: a failed ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the process.
    sender.join();
    ASSERT_TRUE(woken && std::holds_alternative<PauseCommand>(*woken));

    ch.close_sender();
    EXPECT_FALSE(ch.recv_timeout(std::chrono::seconds(10)).has_value());
    // An empty result alone could also be a timeout; senders_gone tells the two apart.
    EXPECT_TRUE(ch.senders_gone());
    ch.close_receiver();
    EXPECT_FALSE(ch.send(ResumeCommand{}));
}

TEST(PlayerState, SendFailsWithTheClosedChannelTextAndDeviceStateSerialisesInOrder) {
    PlayerState s;
    auto ch = std::make_shared<PlayerChannel>();
    // The state shares the channel with ch, so closing the receiver through ch affects the next
    // send.
    s.command_tx = std::make_shared<Poisonable<std::shared_ptr<PlayerChannel>>>(ch);
    send_player_command(s, PauseCommand{});
    ch->close_receiver();
    try {
        send_player_command(s, PauseCommand{});
        // Reached when the send doesn't throw; FAIL records the failure and returns from the test.
        FAIL() << "no error";
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "sending on a closed channel");
    }
    EXPECT_EQ(to_json_text(OutputDeviceState{}),
              R"({"selected_device_id":null,"active_device_name":null,"follows_system_default":false})");
    EXPECT_EQ(to_json_text(OutputDeviceState{"nope", "Speakers", false}),
              R"({"selected_device_id":"nope","active_device_name":"Speakers","follows_system_default":false})");
}

}  // namespace
}  // namespace tavro
