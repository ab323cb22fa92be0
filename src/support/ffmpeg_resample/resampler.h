#pragma once
// Sample rate conversion of interleaved f32 through libswresample's soxr engine (its own
// engine where FFmpeg was built without soxr).
#include <cstdint>
#include <memory>

struct SwrContext;

namespace tavro::ffmpeg {

class Resampler {
  public:
    // Null when the library refuses the format.
    static std::unique_ptr<Resampler> create(int channels, int in_rate, int out_rate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Converts `in_frames` frames of `in`; with no input, lets out the frames held back at
    // the end of the signal. Writes at most `max_out` frames; returns the count, 0 on error.
    int convert(const float* in, int in_frames, float* out, int max_out);
    // The most frames the next convert() can write for `in_frames` more input.
    int max_output(int in_frames) const;
    // Output frames between the next output frame and the one the next input frame starts.
    std::int64_t delay() const;

  private:
    Resampler() = default;
    SwrContext* swr_ = nullptr;
    int out_rate_ = 0;
};

}  // namespace tavro::ffmpeg
