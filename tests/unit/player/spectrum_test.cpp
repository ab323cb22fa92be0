/*
 * Tests the path from played samples to spectrum levels: SampleTap writes mono values into a ring
 * in PlaybackShared, a snapshot reads them oldest first, and compute_spectrum_bands turns such a
 * block into one level per band. The two halves are tested apart, the spectrum with made-up sines
 * and the ring with known values. The band table is checked first, and the sine test relies on it
 * to find the band that a bin belongs to.
 */
#include "player/spectrum.h"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "player/sample_tap.h"

namespace tavro {
namespace {

TEST(SpectrumBands, BandTableRowsFor2048PointsAnd48Bands) {
    struct Case {
        std::uint32_t rate;
        size_t band;
        std::uint32_t first_bin, last_bin;
    } cases[] = {
        {44100, 0, 1, 2},     {44100, 1, 2, 3},     {44100, 23, 172, 187}, {44100, 47, 712, 743},
        {48000, 0, 1, 2},     {48000, 1, 2, 2},     {48000, 23, 158, 171}, {48000, 47, 654, 682},
        {8000, 0, 10, 10},    {8000, 1, 10, 11},    {8000, 23, 242, 263},  {8000, 47, 982, 1023},
    };
    for (const auto& c : cases) {
        // The upper limit is half the rate, at most 16000 Hz: 16000 at 44100, but 4000 at 8000.
        float fmax = std::min(static_cast<float>(c.rate) * 0.5f, 16000.0f);
        BandBins b = spectrum_band_bins(c.band, 48, 2048, c.rate, fmax);
        EXPECT_EQ(b.lo, c.first_bin) << c.rate << " band " << c.band;
        // hi is one past the last bin, while the table lists the last bin itself. Neighbouring
        // bands may share a bin, as bands 0 and 1 do with bin 2 at 44100.
        EXPECT_EQ(b.hi, c.last_bin + 1) << c.rate << " band " << c.band;
    }
}

TEST(SpectrumBands, ZerosForSilenceNoRateNoSamplesAndLowRates) {
    std::vector<float> silence(2048, 0.0f);
    EXPECT_EQ(compute_spectrum_bands(silence, 44100, 48), std::vector<float>(48, 0.0f));
    EXPECT_EQ(compute_spectrum_bands(silence, 0, 48), std::vector<float>(48, 0.0f));
    EXPECT_EQ(compute_spectrum_bands({}, 44100, 48), std::vector<float>(48, 0.0f));
    EXPECT_TRUE(compute_spectrum_bands(silence, 44100, 0).empty());
    // Loud input, so the zeros must come from the rate: at 80 Hz the upper limit is just 40 Hz.
    std::vector<float> loud(2048, 0.9f);
    EXPECT_EQ(compute_spectrum_bands(loud, 80, 48), std::vector<float>(48, 0.0f));
}

TEST(SpectrumBands, FullScaleSineAtABinCentreReadsAboutOneInItsBand) {
    const std::uint32_t rate = 44100;
    const size_t n = 2048;
    // A bin centre means a whole number of cycles in the block: bin 50 is 50 * 44100 / 2048, about
    // 1077 Hz, so the block's ends meet without a jump.
    for (std::uint32_t bin : {180u, 720u, 50u}) {
        std::vector<float> s(n);
        for (size_t j = 0; j < n; ++j)
            s[j] = static_cast<float>(std::sin(2 * M_PI * bin * static_cast<double>(j) / n));
        auto levels = compute_spectrum_bands(s, rate, 48);
        ASSERT_EQ(levels.size(), 48u);
        size_t peak = 0;
        for (size_t i = 1; i < 48; ++i)
            if (levels[i] > levels[peak]) peak = i;
        BandBins b = spectrum_band_bins(peak, 48, n, rate, 16000.0f);
        EXPECT_GE(bin, b.lo);
        EXPECT_LT(bin, b.hi);
        EXPECT_NEAR(levels[peak], 1.0f, 0.01f) << "bin " << bin;
        for (float l : levels) {
            EXPECT_GE(l, 0.0f);
            EXPECT_LE(l, 1.0f);
        }
    }
}

TEST(SpectrumBands, OtherLengthsArePlannedPerCall) {
    // Half the usual block, so bins are twice as wide: bin 100 is now about 4307 Hz.
    std::vector<float> s(1024);
    for (size_t j = 0; j < s.size(); ++j)
        s[j] = static_cast<float>(std::sin(2 * M_PI * 100 * static_cast<double>(j) / 1024));
    auto levels = compute_spectrum_bands(s, 44100, 48);
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 0.9f);
}

TEST(VisualizerSnapshot, ZerosFirstThenWrittenValuesThenOldestFirstAfterWrap) {
    auto shared = std::make_unique<PlaybackShared>();
    EXPECT_EQ(snapshot_visualizer_samples(shared->visualizer), std::vector<float>(2048, 0.0f));

    SampleTap tap(*shared);
    // Three mono frames of a stereo source: means of (0.2, 0.4), (1, 1) and (-3, -3).
    for (float v : {0.2f, 0.4f, 1.0f, 1.0f, -3.0f, -3.0f}) tap.on_sample(v, 2);
    // New values enter at the end, so three frames fill 2045 to 2047 and the slot before them is
    // still zero.
    auto snap = snapshot_visualizer_samples(shared->visualizer);
    EXPECT_EQ(snap[2044], 0.0f);
    EXPECT_FLOAT_EQ(snap[2045], 0.3f);
    EXPECT_FLOAT_EQ(snap[2046], 1.0f);
    EXPECT_FLOAT_EQ(snap[2047], -1.0f);  // limited to [-1, 1]
    // The position counts single samples, not frames: 3 frames * 2 channels = 6.
    EXPECT_EQ(shared->position_samples.load(), 6u);

    // 2058 values overfill the 2048 slots: the three earlier frames and the first 10 values drop
    // out, which leaves 10 as the oldest and 2057 as the newest.
    for (int i = 0; i < 2048 + 10; ++i) tap.on_sample(static_cast<float>(i) / 4096.0f, 1);
    snap = snapshot_visualizer_samples(shared->visualizer);
    EXPECT_FLOAT_EQ(snap.front(), 10.0f / 4096.0f);
    EXPECT_FLOAT_EQ(snap.back(), 2057.0f / 4096.0f);

    clear_visualizer(shared->visualizer);
    EXPECT_EQ(snapshot_visualizer_samples(shared->visualizer), std::vector<float>(2048, 0.0f));
}

}  // namespace
}  // namespace tavro
