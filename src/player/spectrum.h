#pragma once
#include <cstdint>
#include <vector>

#include "player/types.h"

namespace tavro {

// 2048 samples, oldest first (zeros first while fewer were ever written).
std::vector<float> snapshot_visualizer_samples(const VisualizerBuffer& buffer);

// `bands` levels in [0, 1], lowest frequencies first.
std::vector<float> compute_spectrum_bands(const std::vector<float>& samples,
                                          std::uint32_t sample_rate, size_t bands);

}  // namespace tavro
