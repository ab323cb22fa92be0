#pragma once
// The tap between a decoder and the playback queue: counts samples into the playing
// position and feeds a mono copy into the visualiser ring. Runs on the audio callback:
// no lock, no allocation, no system call.
#include <algorithm>
#include <cstdint>

#include "player/types.h"

namespace tavro {

class SampleTap {
  public:
    explicit SampleTap(PlaybackShared& shared) : shared_(&shared) {}

    void on_sample(float s, std::uint32_t channels) {
        shared_->position_samples.fetch_add(1, std::memory_order_relaxed);
        frame_sum_ += s;
        ++frame_count_;
        if (channels == 0 || frame_count_ >= channels) {
            auto& ring = shared_->visualizer;
            std::uint64_t w = ring.write_pos.fetch_add(1, std::memory_order_relaxed);
            float mean = std::clamp(frame_sum_ / static_cast<float>(frame_count_), -1.0f, 1.0f);
            ring.samples[w % kVisualizerSize].store(mean, std::memory_order_relaxed);
            frame_sum_ = 0.0f;
            frame_count_ = 0;
        }
    }

  private:
    PlaybackShared* shared_;
    float frame_sum_ = 0.0f;
    std::uint16_t frame_count_ = 0;
};

// Clears the ring: all slots to 0.0, then the write count to 0.
inline void clear_visualizer(VisualizerBuffer& ring) {
    for (auto& slot : ring.samples) slot.store(0.0f, std::memory_order_relaxed);
    ring.write_pos.store(0, std::memory_order_release);
}

}  // namespace tavro
