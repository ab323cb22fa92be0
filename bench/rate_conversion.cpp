// CPU of the rate conversion in the audio callback's own steps (a block of source frames in,
// the converted frames out), 44.1 to 48 kHz and 48 to 44.1 kHz stereo, in % of one core while
// playing in real time. Goal: under 0.3 % for 44.1 to 48 kHz.
#include <time.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "player/rate_converter.h"

namespace {

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Percent of one core that converting `seconds` of a stereo sweep takes, the best of 3 runs.
double conversion_cpu(int in_rate, int out_rate, int seconds) {
    const size_t frames = static_cast<size_t>(in_rate) * seconds;
    std::vector<float> in(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / in_rate;
        in[2 * i] = in[2 * i + 1] =
            static_cast<float>(0.5 * std::sin(2 * M_PI * (200 * t + 300 * t * t)));
    }
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        auto c = tavro::RateConverter::create(2, in_rate, out_rate);
        if (!c) return -1;
        float sink = 0;
        const double t0 = thread_seconds();
        for (size_t at = 0; at < frames; at += tavro::RateConverter::kBlockFrames) {
            const size_t n = std::min<size_t>(tavro::RateConverter::kBlockFrames, frames - at);
            std::copy(in.begin() + static_cast<long>(2 * at),
                      in.begin() + static_cast<long>(2 * (at + n)), c->input());
            c->convert(static_cast<int>(n));
            // Taken as the mixer takes it.
            const float* o = c->output();
            for (int k = 0; k < c->available() * 2; ++k) sink += o[k];
            c->consume(c->available());
        }
        best = std::min(best, thread_seconds() - t0);
        if (sink == 12345.0f) std::puts("");
    }
    return best / seconds * 100.0;
}

}  // namespace

int main() {
    std::printf("rate conversion 44.1 -> 48 kHz stereo: %.3f %% of one core (goal < 0.3 %%)\n",
                conversion_cpu(44100, 48000, 60));
    std::printf("rate conversion 48 -> 44.1 kHz stereo: %.3f %% of one core\n",
                conversion_cpu(48000, 44100, 60));
    return 0;
}
