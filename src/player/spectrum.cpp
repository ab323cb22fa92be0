#include "player/spectrum.h"

namespace tavro {

std::vector<float> snapshot_visualizer_samples(const VisualizerBuffer& buffer) {
    std::vector<float> out(kVisualizerSize, 0.0f);
    std::uint64_t written = buffer.write_pos.load(std::memory_order_acquire);
    if (written < kVisualizerSize) {
        size_t offset = kVisualizerSize - static_cast<size_t>(written);
        for (size_t i = 0; i < written; ++i) {
            out[offset + i] = buffer.samples[i].load(std::memory_order_relaxed);
        }
    } else {
        size_t start = static_cast<size_t>(written % kVisualizerSize);
        for (size_t i = 0; i < kVisualizerSize; ++i) {
            out[i] = buffer.samples[(start + i) % kVisualizerSize].load(std::memory_order_relaxed);
        }
    }
    return out;
}

// The spectrum itself comes with the playback engine; silence until then.
std::vector<float> compute_spectrum_bands(const std::vector<float>&, std::uint32_t, size_t bands) {
    return std::vector<float>(bands, 0.0f);
}

}  // namespace tavro
