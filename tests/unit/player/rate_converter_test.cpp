// The converter's output begins with the first input frame and is as long as the input at the
// new rate: the library's own delay is taken off at both ends, channel by channel.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "player/rate_converter.h"

namespace tavro {
namespace {

// Runs `in` (stereo) through a converter block by block, then drains it.
std::vector<float> convert_all(RateConverter& c, const std::vector<float>& in) {
    std::vector<float> out;
    auto take = [&] {
        const float* p = c.output();
        out.insert(out.end(), p, p + static_cast<size_t>(c.available()) * 2);
        c.consume(c.available());
    };
    const size_t frames = in.size() / 2;
    for (size_t at = 0; at < frames; at += RateConverter::kBlockFrames) {
        const size_t n = std::min<size_t>(RateConverter::kBlockFrames, frames - at);
        std::copy(in.begin() + static_cast<long>(at * 2),
                  in.begin() + static_cast<long>((at + n) * 2), c.input());
        c.convert(static_cast<int>(n));
        take();
    }
    while (c.drain()) take();
    return out;
}

size_t peak_frame(const std::vector<float>& out, int channel) {
    size_t best = 0;
    for (size_t f = 0; f < out.size() / 2; ++f) {
        if (std::fabs(out[f * 2 + channel]) > std::fabs(out[best * 2 + channel])) best = f;
    }
    return best;
}

TEST(RateConverter, ImpulsesComeOutAtTheirPlaceAndTheLengthIsKept) {
    for (auto [in_rate, out_rate] :
         {std::pair{44100, 48000}, {48000, 44100}, {8000, 48000}, {96000, 44100}}) {
        SCOPED_TRACE(std::to_string(in_rate) + " -> " + std::to_string(out_rate));
        auto c = RateConverter::create(2, in_rate, out_rate);
        ASSERT_TRUE(c);
        const size_t frames = 20000;
        std::vector<float> in(frames * 2, 0.0f);
        in[1000 * 2] = 1.0f;      // left
        in[3000 * 2 + 1] = 1.0f;  // right
        const auto out = convert_all(*c, in);
        const double ratio = static_cast<double>(out_rate) / in_rate;
        EXPECT_NEAR(static_cast<double>(out.size() / 2), frames * ratio, 1.0);
        EXPECT_NEAR(static_cast<double>(peak_frame(out, 0)), 1000 * ratio, 1.0);
        EXPECT_NEAR(static_cast<double>(peak_frame(out, 1)), 3000 * ratio, 1.0);
    }
}

}  // namespace
}  // namespace tavro
