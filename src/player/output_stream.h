#pragma once
// Our queue, mixer and converter over one open output device. The player thread changes the
// structure (queues, sources) while holding the device's lock; the callback only reads it
// and the atomic controls, and takes no lock, allocates nothing and makes no system call.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/audio_device.h"
#include "player/decoded_source.h"
#include "player/rate_converter.h"
#include "player/sample_tap.h"
#include "player/types.h"

namespace tavro {

// A decoder source with the tap around it.
class SampleTapSource {
  public:
    SampleTapSource(std::unique_ptr<DecodedSource> inner, std::shared_ptr<PlaybackShared> shared)
        : inner_(std::move(inner)), shared_(std::move(shared)), tap_(*shared_) {}

    DecodedSource& inner() { return *inner_; }
    DecodedSource::Next next(float& s) {
        auto r = inner_->next(s);
        if (r == DecodedSource::Next::Sample) tap_.on_sample(s, inner_->channels());
        return r;
    }

  private:
    std::unique_ptr<DecodedSource> inner_;
    std::shared_ptr<PlaybackShared> shared_;
    SampleTap tap_;
};

class OutputStream;

inline constexpr std::uint32_t kMaxSourceChannels = 32;

class PlaybackQueue {
  public:
    explicit PlaybackQueue(std::shared_ptr<OutputStream> stream);
    ~PlaybackQueue();  // stops it
    PlaybackQueue(const PlaybackQueue&) = delete;
    PlaybackQueue& operator=(const PlaybackQueue&) = delete;

    void append(std::unique_ptr<SampleTapSource> source);
    void set_paused(bool paused);
    void set_volume(float v) { volume_.store(v, std::memory_order_relaxed); }
    void stop();
    // Asks the playing source to jump; success with nothing queued. On success `landed` runs
    // while the callback is held off, right as the new audio takes the old one's place.
    bool seek(double seconds, const std::function<void()>& landed);

    // Player side. Everything appended has sounded: the last source ran out and the device
    // has since asked for a whole buffer more, so what it held before has been played.
    bool played_out();
    bool has_source() const { return had_source_; }
    // Player side: the sound the last source's decoder holds ready, which plays before the
    // queue can run out; zero once it has.
    std::chrono::milliseconds ready_ahead() const;
    // Player side: a source stopped on a read or decoding error.
    bool source_failed();

    // Audio callback: adds this queue's frames to `out`.
    void render_add(float* out, int frames, int out_channels);

  private:
    struct Entry {
        std::unique_ptr<SampleTapSource> source;
        // None where the source has the device's rate: it passes unconverted.
        std::unique_ptr<RateConverter> converter;
    };
    // The channels a source is converted in: its own, or the device's when it has more.
    int converted_channels(const DecodedSource& s) const;
    std::unique_ptr<RateConverter> make_converter(const DecodedSource& s) const;
    // Frames of `e` added to `out`: fewer than `frames` when it fell behind or, with `ended`
    // set, has nothing more.
    int render_direct(Entry& e, float* out, int frames, int out_channels, float volume,
                      bool& ended);
    int render_converted(Entry& e, float* out, int frames, int out_channels, float volume,
                         bool& ended);
    // Reads up to one converter block from the source, in the converter's channels.
    int pull_block(Entry& e);

    std::shared_ptr<OutputStream> stream_;
    std::atomic<float> volume_{1.0f};
    std::atomic<bool> paused_{false};
    // Changed under the device lock only.
    std::vector<Entry> sources_;
    size_t current_ = 0;
    std::atomic<bool> drained_{false};  // the callback ran past the last source
    // The player thread's own.
    bool had_source_ = false;
    std::optional<std::uint64_t> drained_seen_at_;  // the stream's frame count then
};

class OutputStream : public std::enable_shared_from_this<OutputStream> {
  public:
    // Null when the device cannot be opened.
    static std::shared_ptr<OutputStream> open(const std::string& device_name);
    ~OutputStream();

    std::shared_ptr<PlaybackQueue> create_queue();
    AudioDevice& device() { return *device_; }
    // A stream that is not running stays open but asks for no samples: nothing is mixed or
    // handed to the driver until it runs again. It runs from its opening.
    void set_running(bool running);
    // The device went away (its server stopped, say): this stream plays no more.
    bool lost() { return device_->lost(); }
    // Frames the device has asked for so far, and the most it asked for at once (its buffer).
    std::uint64_t rendered_frames() const {
        return rendered_frames_.load(std::memory_order_relaxed);
    }
    int buffer_frames() const { return buffer_frames_.load(std::memory_order_relaxed); }

  private:
    friend class PlaybackQueue;
    OutputStream() = default;
    static void render(void* self, float* out, int samples);
    void add(PlaybackQueue* q);
    void remove(PlaybackQueue* q);

    std::unique_ptr<AudioDevice> device_;
    // Copied at opening: the callback may still run while device_ is being reset, when the
    // pointer already reads null.
    int rate_ = 0;
    int channels_ = 0;
    bool running_ = false;
    std::atomic<std::uint64_t> rendered_frames_{0};
    std::atomic<int> buffer_frames_{0};
    std::vector<PlaybackQueue*> queues_;  // changed under the device lock only
};

}  // namespace tavro
