// The player thread tells when a track has sounded to its end and when a file cannot be
// played, once per play and under the caller's play number. It plays to SDL's dummy driver,
// which asks for samples at the pace of a real device.
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../fake_host.h"
#include "player/player_thread.h"
#include "player/progress.h"
#include "player/types.h"

namespace tavro {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

std::string le(std::uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
}

// 16-bit mono PCM at 8 kHz, `frames` long, a quiet square wave.
std::string pcm_wave(std::uint32_t frames) {
    const std::uint32_t rate = 8000, data = frames * 2;
    std::string fmt = le(1, 2) + le(1, 2) + le(rate, 4) + le(rate * 2, 4) + le(2, 2) + le(16, 2);
    std::string samples;
    for (std::uint32_t i = 0; i < frames; ++i) samples += le((i / 20) % 2 ? 0x0400 : 0xFC00, 2);
    std::string body =
        "WAVE" + std::string("fmt ") + le(16, 4) + fmt + "data" + le(data, 4) + samples;
    return "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

class TrackEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        // Before the audio layer's first use in this process.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        char tmpl[] = "/tmp/tavro-track-end-XXXXXX";
        dir = fs::canonical(fs::path(mkdtemp(tmpl)));
        rx = std::make_shared<PlayerChannel>();
        output_device = std::make_shared<Poisonable<OutputDeviceState>>(OutputDeviceState{});
        shared = std::make_shared<PlaybackShared>();
        thread = std::thread([this] { run_player_thread(host.app, rx, output_device, shared); });
        // The device is open once the thread has told it.
        ASSERT_TRUE(wait_for("audio-output-device-changed"));
        ASSERT_FALSE(Json::parse(events("audio-output-device-changed").at(0).payload)
                         .at("active_device_name")
                         .is_null())
            << "the dummy driver's device did not open";
    }
    void TearDown() override {
        rx->close_sender();
        thread.join();
        fs::remove_all(dir);
    }

    std::string write(const std::string& name, const std::string& bytes) {
        fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }

    std::vector<RecordedEvent> events(const std::string& name) {
        std::vector<RecordedEvent> out;
        for (auto& e : host.events())
            if (e.event == name) out.push_back(e);
        return out;
    }
    std::vector<Json> told() {
        std::vector<Json> out;
        for (auto& e : host.events()) {
            if (e.event != "playback-ended" && e.event != "playback-failed") continue;
            Json j = Json::parse(e.payload);
            j["event"] = e.event;
            out.push_back(j);
        }
        return out;
    }
    // A generous ceiling for a loaded machine.
    bool wait_for(const std::string& name, size_t count = 1,
                  milliseconds ms = milliseconds(20000)) {
        auto deadline = Clock::now() + ms;
        while (Clock::now() < deadline) {
            if (events(name).size() >= count) return true;
            std::this_thread::sleep_for(milliseconds(10));
        }
        return false;
    }
    size_t told_count() { return told().size(); }
    bool wait_told(size_t count) {
        auto deadline = Clock::now() + milliseconds(20000);
        while (Clock::now() < deadline) {
            if (told_count() >= count) return true;
            std::this_thread::sleep_for(milliseconds(10));
        }
        return false;
    }

    void play(const std::string& path, std::optional<std::uint64_t> id) {
        ASSERT_TRUE(rx->send(PlayCommand{path, id}));
    }

    FakeHost host;
    fs::path dir;
    std::shared_ptr<PlayerChannel> rx;
    std::shared_ptr<Poisonable<OutputDeviceState>> output_device;
    std::shared_ptr<PlaybackShared> shared;
    std::thread thread;
};

TEST_F(TrackEnd, APlayedTrackIsToldOnceAfterItHasSoundedWithItsPathAndPlayNumber) {
    // A short track, and one whose decoded sound lies ahead for seconds, while the thread
    // sleeps through most of it.
    const std::vector<std::uint32_t> lengths = {2400, 20000};  // 0.3 s, 2.5 s
    std::uint64_t id = 7;
    for (const std::uint32_t frames : lengths) {
        SCOPED_TRACE(frames);
        auto song = write("track" + std::to_string(frames) + ".wav", pcm_wave(frames));
        const size_t before = told_count();
        auto sent = Clock::now();
        play(song, id);
        ASSERT_TRUE(wait_told(before + 1));
        auto took = Clock::now() - sent;
        // Told when the device has played it, not when the decoder ran through the file.
        EXPECT_GE(took, milliseconds(frames / 8));
        auto t = told();
        ASSERT_EQ(t.size(), before + 1);
        EXPECT_EQ(t.back(), (Json{{"event", "playback-ended"}, {"path", song}, {"play_id", id}}));
        EXPECT_EQ(shared->position_samples.load(), frames);
        // Nothing more for this play, however long it waits.
        std::this_thread::sleep_for(milliseconds(400));
        EXPECT_EQ(told_count(), before + 1);
        ++id;
    }
}

TEST_F(TrackEnd, FilesThatCannotPlayAreToldAsFailedWithTheReasonAndNothingSounded) {
    struct Case {
        std::string name;
        std::string path;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"missing", (dir / "gone.mp3").string(), "No such file or directory (os error 2)"},
        {"a folder", dir.string(), "not a regular file"},
        {"text under an audio name", write("text.mp3", std::string(4000, 'x')),
         "no playable audio stream"},
        {"a wave header without samples", write("empty.wav", pcm_wave(0)),
         "no playable audio stream"},
    };
    std::uint64_t id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t before = told_count();
        play(c.path, ++id);
        ASSERT_TRUE(wait_told(before + 1));
        Json t = told().back();
        EXPECT_EQ(t.at("event"), "playback-failed");
        EXPECT_EQ(t.at("path"), c.path);
        EXPECT_EQ(t.at("play_id"), id);
        EXPECT_EQ(t.at("position"), 0.0);
        EXPECT_EQ(t.at("error").get<std::string>().rfind(c.error, 0), 0u) << t.at("error");
    }
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(told_count(), cases.size()) << "one event per failed play";
}

TEST_F(TrackEnd, AReplacedPlayIsNotToldAndAPausedTrackEndsOnlyAfterItsResume) {
    auto first = write("first.wav", pcm_wave(8000));  // 1 s
    auto second = write("second.wav", pcm_wave(2400));
    play(first, 1);
    play(second, 2);
    ASSERT_TRUE(wait_told(1));
    std::this_thread::sleep_for(milliseconds(1200));  // past the first file's end
    auto t = told();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].at("play_id"), 2);
    EXPECT_EQ(t[0].at("path"), second);

    // Paused right away, it stays untold however long the pause.
    play(second, 3);
    ASSERT_TRUE(rx->send(PauseCommand{}));
    std::this_thread::sleep_for(milliseconds(800));
    EXPECT_EQ(told_count(), 1u);
    ASSERT_TRUE(rx->send(ResumeCommand{}));
    ASSERT_TRUE(wait_told(2));
    EXPECT_EQ(told().back().at("play_id"), 3);
    EXPECT_EQ(told().back().at("event"), "playback-ended");
}

TEST_F(TrackEnd, APlayWithoutANumberIsToldWithNull) {
    auto song = write("plain.wav", pcm_wave(800));
    play(song, std::nullopt);
    ASSERT_TRUE(wait_told(1));
    EXPECT_TRUE(told()[0].at("play_id").is_null());
}

}  // namespace
}  // namespace tavro
