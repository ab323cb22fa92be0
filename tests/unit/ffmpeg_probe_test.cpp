// The container probe with and without a named demuxer: the right name gives the probed
// answer, and an unknown name or a demuxer that refuses the file falls back to probing.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/ffmpeg/probe.h"

namespace tavro::ffmpeg {
namespace {

namespace fs = std::filesystem;

std::string le(std::uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
}

// Two seconds of 16-bit mono PCM silence at 8 kHz.
std::string pcm_wave() {
    const std::uint32_t rate = 8000, data = rate * 2 * 2;
    std::string fmt = le(1, 2) + le(1, 2) + le(rate, 4) + le(rate * 2, 4) + le(2, 2) + le(16, 2);
    std::string body = "WAVE" + std::string("fmt ") + le(16, 4) + fmt + "data" + le(data, 4) +
                       std::string(data, '\0');
    return "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

class Probe : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tavro-probe-XXXXXX";
        dir = mkdtemp(tmpl);
        std::ofstream(dir / "tone.wav", std::ios::binary) << pcm_wave();
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(Probe, NamedDemuxerGivesTheProbedAnswerAndARefusedNameFallsBack) {
    for (const char* demuxer :
         {static_cast<const char*>(nullptr), "wav", "ogg", "mp4", "mp3", "no-such-demuxer"}) {
        SCOPED_TRACE(demuxer ? demuxer : "(none)");
        auto p = probe_audio_stream((dir / "tone.wav").string(), false, demuxer);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->sample_rate, 8000u);
        EXPECT_EQ(p->duration_seconds, 2u);
        EXPECT_EQ(p->codec_name, "pcm_s16le");
        EXPECT_EQ(p->bits, 16);
    }
}

TEST_F(Probe, NoAnswerForAFileNoDemuxerReads) {
    std::ofstream(dir / "noise.mp3", std::ios::binary) << std::string(4096, '\x5a');
    EXPECT_FALSE(probe_audio_stream((dir / "noise.mp3").string(), false, "mp3"));
    EXPECT_FALSE(probe_audio_stream((dir / "missing.mp3").string(), false, "mp3"));
}

}  // namespace
}  // namespace tavro::ffmpeg
