#pragma once
// FFmpeg audio decoding to interleaved f32 at the source's own rate and channel count.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tavro::ffmpeg {

class AudioDecoder {
  public:
    // Null when the file cannot be opened or holds no decodable audio stream.
    static std::unique_ptr<AudioDecoder> open(const std::string& path);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    std::uint32_t sample_rate() const { return rate_; }
    std::uint32_t channels() const { return channels_; }

    // Writes up to `max` interleaved samples (whole frames); 0 means the track has ended.
    size_t read(float* out, size_t max);
    // The track ended on a read or decoding error rather than at the end of the file.
    bool failed() const { return failed_; }
    // Repositions so that the next sample read is frame round(seconds * rate).
    bool seek(double seconds);
    // Drops the frames of the next `seconds`; they are never yielded.
    void skip(double seconds);

    struct Impl;

  private:
    AudioDecoder() = default;
    bool fill();  // decodes the next frame into pending_; false at the end
    bool seek_frame(std::uint64_t target);
    bool seek_block(std::uint64_t target);  // ADPCM in a WAVE file
    void drop_frames(std::uint64_t frames);

    std::unique_ptr<Impl> impl_;
    std::uint32_t rate_ = 0;
    std::uint32_t channels_ = 0;
    bool failed_ = false;
};

}  // namespace tavro::ffmpeg
