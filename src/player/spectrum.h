#pragma once
#include <cstdint>
#include <vector>

#include "player/types.h"

namespace tavro {

inline constexpr size_t kSpectrumBands = 48;

// 2048 samples, oldest first (zeros first while fewer were ever written).
std::vector<float> snapshot_visualizer_samples(const VisualizerBuffer& buffer);

// `bands` levels in [0, 1], lowest frequencies first.
std::vector<float> compute_spectrum_bands(const std::vector<float>& samples,
                                          std::uint32_t sample_rate, size_t bands);

// The FFT bins [lo, hi) of band i of n for an FFT of `fft_size` at `sample_rate`, with the
// top frequency fmax; lo >= hi means the band is empty.
struct BandBins {
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
};
BandBins spectrum_band_bins(size_t i, size_t n, size_t fft_size, std::uint32_t sample_rate,
                            float fmax);

// The level of one band from the FFT output magnitudes |X_k| / norm.
float spectrum_band_level(const std::vector<float>& magnitudes, BandBins bins);

}  // namespace tavro
