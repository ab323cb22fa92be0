#pragma once
// One source's conversion to the device's rate, run by the audio callback. It is made ready on
// the player thread (the library sets itself up during its first conversions), so the callback
// converts its bounded blocks without allocating. The output starts with the first input
// frame and ends with the last: the library's own delay is taken off at both ends.
#include <cstdint>
#include <memory>
#include <vector>

#include "support/ffmpeg_resample/resampler.h"

namespace tavro {

class RateConverter {
  public:
    // Frames that input() holds.
    static constexpr int kBlockFrames = 512;

    // Null when the library refuses the format.
    static std::unique_ptr<RateConverter> create(int channels, int in_rate, int out_rate);

    int channels() const { return channels_; }
    // Room for kBlockFrames interleaved frames of input.
    float* input() { return in_.data(); }
    // Converts the first `frames` frames of input(); call once the output is taken.
    void convert(int frames);
    // The source has ended: brings out more of the frames that the library still holds, up
    // to the input's own length; false, and finished() true, once all are out.
    bool drain();
    bool finished() const { return finished_; }

    int available() const { return out_len_ - out_pos_; }
    const float* output() const { return out_.data() + static_cast<size_t>(out_pos_) * channels_; }
    void consume(int frames) { out_pos_ += frames; }

  private:
    RateConverter() = default;
    void take(int produced);

    std::unique_ptr<ffmpeg::Resampler> resampler_;
    int channels_ = 0;
    int in_rate_ = 0;
    int out_rate_ = 0;
    int capacity_ = 0;  // output frames per conversion
    std::vector<float> in_;
    std::vector<float> out_;
    int out_pos_ = 0;
    int out_len_ = 0;
    std::int64_t drop_ = 0;  // leading output frames that belong to the warm-up
    std::uint64_t in_total_ = 0;
    std::uint64_t out_total_ = 0;
    std::int64_t tail_fed_ = 0;  // silence given to bring the tail out
    bool finished_ = false;
};

}  // namespace tavro
