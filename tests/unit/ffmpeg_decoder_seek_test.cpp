// Seeks of the playback decoder on files that the ffmpeg command line writes: each lands on its
// target frame and sounds at once, whatever the codec leans on (an MP3 frame's bit reservoir)
// or the header claims (ffmpeg writes ADPCM WAVs with a wrong byte rate).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ffmpeg_decode/decoder.h"

// posix_spawnp takes the environment as an argument, and POSIX leaves the declaration of this
// variable to the program.
extern char** environ;

namespace tavro::ffmpeg {
namespace {

namespace fs = std::filesystem;

// Samples are interleaved, so frame f starts at index f * kChannels in the buffers below.
constexpr int kRate = 44100;
constexpr int kChannels = 2;
// A rising sweep: no stretch of it looks like another, so a landing shows where it is.
constexpr const char* kSweep = "0.5*sin(2*PI*(200*t+40*t*t))";

// Writes ten seconds of the sweep, the same in both channels, encoded as the codec arguments say.
// Answers false when ffmpeg cannot be started, is killed or exits with an error.
bool run_ffmpeg(const fs::path& out, std::vector<std::string> codec) {
    const std::string source =
        std::string("aevalsrc=") + kSweep + "|" + kSweep + ":s=" + std::to_string(kRate) + ":d=10";
    std::vector<std::string> args = {"ffmpeg", "-loglevel", "error", "-y",
                                     "-f",     "lavfi",     "-i",    source};
    // ffmpeg applies output options to the next output file named, so these go after the input and
    // before the path.
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back(out.string());
    std::vector<char*> argv;
    // The pointers lead into args, so args must be complete by now: a later push_back could move
    // the strings.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The copy of an ADPCM WAV whose header states the byte rate its blocks really have.
void write_true_byte_rate(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), {});
    // Reads a little-endian value. The step through uint8_t matters because a signed char would
    // spread its sign over the upper bits.
    auto u16 = [&](size_t at) {
        return std::uint32_t(std::uint8_t(b[at])) | std::uint8_t(b[at + 1]) << 8;
    };
    // These offsets hold for a file whose fmt chunk directly follows the 12-byte RIFF header.
    const std::uint32_t rate = u16(24) | u16(26) << 16;
    const std::uint32_t block = u16(32), samples = u16(38);
    // One block plays a fixed number of frames, so bytes per second is rate * block / samples. A
    // block of 2048 bytes with 2041 frames at 44100 Hz, for example, gives 44251.
    const std::uint32_t bytes =
        static_cast<std::uint32_t>(std::lround(double(rate) * block / samples));
    for (int i = 0; i < 4; ++i) b[28 + i] = static_cast<char>(bytes >> (8 * i) & 0xFF);
    std::ofstream(to, std::ios::binary) << b;
}

// The limit counts samples, not frames. The result is shorter when the decoder runs out first,
// which a read of 0 signals.
std::vector<float> read_all(AudioDecoder& d, size_t max = SIZE_MAX) {
    std::vector<float> all, buf(4096);
    while (all.size() < max) {
        size_t n = d.read(buf.data(), std::min(buf.size(), max - all.size()));
        if (n == 0) break;
        all.insert(all.end(), buf.begin(), buf.begin() + static_cast<long>(n));
    }
    return all;
}

// The frame of `whole` where `got` starts, searched within half a second of `target`.
long landing(const std::vector<float>& whole, const std::vector<float>& got, long target) {
    const long n = 4096;  // frames compared
    long best = -1;
    double best_err = 1e300;
    // Each start frame in the range is tried: for target 22050 that is 0 to 44100, unless the
    // compared stretch would run past the end of the whole decode.
    for (long off = std::max(0L, target - kRate / 2); off <= target + kRate / 2; ++off) {
        if (static_cast<size_t>((off + n) * kChannels) > whole.size()) break;
        double err = 0;
        // The step of 3 is odd, so it visits both channels in turn. A candidate is dropped as soon
        // as its error reaches the best so far, which keeps the search short.
        for (long i = 0; i < n * kChannels && err < best_err; i += 3) {
            const double d =
                whole[static_cast<size_t>(off * kChannels + i)] - got[static_cast<size_t>(i)];
            err += d * d;
        }
        // The strict comparison lets the earliest of equal offsets win. If no candidate fits, best
        // stays -1.
        if (err < best_err) {
            best_err = err;
            best = off;
        }
    }
    return best;
}

// 10 ms windows whose peak stays under 0.05, where the sweep itself never falls.
int silent_windows(const std::vector<float>& got) {
    // This is 441 frames of two channels, 882 samples. The sweep starts at 200 Hz and rises, so a
    // window holds at least two full periods and its peak should come near 0.5. A shorter rest at
    // the end is ignored.
    const size_t window = kRate / 100 * kChannels;
    int silent = 0;
    for (size_t at = 0; at + window <= got.size(); at += window) {
        float peak = 0;
        for (size_t i = at; i < at + window; ++i) peak = std::max(peak, std::fabs(got[i]));
        if (peak < 0.05f) ++silent;
    }
    return silent;
}

// The files are made once for the whole suite, as encoding them is the slow part, and the tests
// only read them. When one cannot be written, each test is skipped instead of failing.
class DecoderSeeks : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/tavro-seeks-XXXXXX";
        dir = mkdtemp(tmpl);
        made = run_ffmpeg(dir / "vbr.mp3", {"-c:a", "libmp3lame", "-q:a", "2"}) &&
               run_ffmpeg(dir / "vbr-low.mp3", {"-c:a", "libmp3lame", "-q:a", "9"}) &&
               run_ffmpeg(dir / "sweep.flac", {"-c:a", "flac"}) &&
               run_ffmpeg(dir / "ima.wav", {"-c:a", "adpcm_ima_wav"}) &&
               run_ffmpeg(dir / "ms.wav", {"-c:a", "adpcm_ms"});
        if (!made) return;
        write_true_byte_rate(dir / "ima.wav", dir / "ima-true-rate.wav");
        write_true_byte_rate(dir / "ms.wav", dir / "ms-true-rate.wav");
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }
    void SetUp() override {
        if (!made) GTEST_SKIP() << "the ffmpeg command line could not write the files";
    }
    static inline fs::path dir;
    static inline bool made = false;
};

TEST_F(DecoderSeeks, LandOnTheTargetFrameAndSoundAtOnce) {
    for (const char* name : {"vbr.mp3", "vbr-low.mp3", "sweep.flac", "ima.wav", "ms.wav",
                             "ima-true-rate.wav", "ms-true-rate.wav"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        auto whole_decoder = AudioDecoder::open(path);
        ASSERT_TRUE(whole_decoder);
        ASSERT_EQ(whole_decoder->sample_rate(), static_cast<std::uint32_t>(kRate));
        // The straight decode from the start is the reference in which each landing is looked up.
        const auto whole = read_all(*whole_decoder);
        for (double t : {0.5, 2.345, 4.0, 7.77}) {
            SCOPED_TRACE(t);
            auto d = AudioDecoder::open(path);
            ASSERT_TRUE(d->seek(t));
            // Takes one second from a fresh decoder, so no earlier seek has an effect. The last
            // target, 7.77 s, still leaves over two seconds of the ten.
            const auto got = read_all(*d, kRate * kChannels);
            // A shortfall has to stop the test here, because landing reads 4096 frames of got
            // without checking its length.
            ASSERT_EQ(got.size(), static_cast<size_t>(kRate * kChannels));
            EXPECT_EQ(silent_windows(got), 0);
            EXPECT_EQ(landing(whole, got, std::lround(t * kRate)), std::lround(t * kRate));
        }
    }
}

TEST_F(DecoderSeeks, PastTheEndLeavesNothingToPlay) {
    for (const char* name : {"vbr.mp3", "sweep.flac", "ms.wav"}) {
        SCOPED_TRACE(name);
        auto d = AudioDecoder::open((dir / name).string());
        ASSERT_TRUE(d);
        // A seek to 60 s in a ten-second file is accepted; the end shows only in the read that
        // follows.
        EXPECT_TRUE(d->seek(60.0));
        EXPECT_TRUE(read_all(*d).empty());
    }
}

}  // namespace
}  // namespace tavro::ffmpeg
