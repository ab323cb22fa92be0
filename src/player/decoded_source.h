#pragma once
// A decoder running ahead on a thread of its own into a single-producer, single-consumer
// ring, so the audio callback only copies floats. Seeks are done by the decoding thread; their
// first samples wait aside until the player puts them in the ring while the callback is held
// off, so the callback goes from the old audio straight to the new.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "support/ffmpeg_decode/decoder.h"

namespace tavro {

class DecodedSource {
  public:
    explicit DecodedSource(std::unique_ptr<ffmpeg::AudioDecoder> decoder);
    ~DecodedSource();
    DecodedSource(const DecodedSource&) = delete;
    DecodedSource& operator=(const DecodedSource&) = delete;

    std::uint32_t sample_rate() const { return rate_; }
    std::uint32_t channels() const { return channels_; }

    // Audio callback side.
    enum class Next { Sample, Empty, End };
    // Applies a pending discard (after a seek), then takes one sample if there is one.
    Next next(float& out) {
        std::uint64_t r = read_.load(std::memory_order_relaxed);
        std::uint64_t d = discard_to_.load(std::memory_order_acquire);
        if (d > r) r = d;
        std::uint64_t w = write_.load(std::memory_order_acquire);
        if (r >= w) {
            read_.store(r, std::memory_order_release);
            return finished_.load(std::memory_order_acquire) && w == write_.load() ? Next::End
                                                                                   : Next::Empty;
        }
        out = ring_[r & mask_];
        read_.store(r + 1, std::memory_order_release);
        return Next::Sample;
    }
    // Whole frames ready for the callback.
    bool frame_ready() const {
        std::uint64_t r = std::max(read_.load(std::memory_order_relaxed),
                                   discard_to_.load(std::memory_order_acquire));
        return write_.load(std::memory_order_acquire) >= r + channels_;
    }
    bool ended() const {
        std::uint64_t r = std::max(read_.load(std::memory_order_relaxed),
                                   discard_to_.load(std::memory_order_acquire));
        return finished_.load(std::memory_order_acquire) &&
               write_.load(std::memory_order_acquire) <= r;
    }

    // The decoder stopped on a read or decoding error, not at the end of the file.
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    // Whole frames decoded and not yet taken: sound that plays before this source can run dry.
    std::uint64_t ready_frames() const {
        std::uint64_t r = std::max(read_.load(std::memory_order_acquire),
                                   discard_to_.load(std::memory_order_acquire));
        std::uint64_t w = write_.load(std::memory_order_acquire);
        return w > r ? (w - r) / channels_ : 0;
    }

    // Player side: waits until the first samples are decoded (or the track ended), at most
    // `timeout`; false on timeout.
    bool wait_first_samples(std::chrono::milliseconds timeout);
    // Player side: while held (its queue paused), the decoding thread sleeps once the ring is
    // full instead of looking at it now and then.
    void hold(bool held);
    // Player side: the decoding thread jumps to `seconds` and decodes the first samples there.
    void request_seek(double seconds);
    // Player side: waits for the answer to request_seek(); false when the decoder refused, and
    // the old audio plays on. On true, publish_seek() must follow.
    bool await_seek();
    // Player side, while the callback cannot run: the ring now holds the new audio only.
    void publish_seek();

  private:
    void run();

    std::unique_ptr<ffmpeg::AudioDecoder> decoder_;
    std::uint32_t rate_;
    std::uint32_t channels_;
    std::vector<float> ring_;
    std::uint64_t mask_;
    std::atomic<std::uint64_t> write_{0};
    std::atomic<std::uint64_t> read_{0};
    std::atomic<std::uint64_t> discard_to_{0};
    std::atomic<bool> finished_{false};
    std::atomic<bool> failed_{false};

    std::mutex mutex_;
    std::condition_variable cv_;
    bool quit_ = false;
    bool held_ = false;
    std::optional<double> seek_request_;
    std::optional<bool> seek_result_;
    bool awaiting_publish_ = false;
    std::vector<float> staged_;  // the first samples after a seek
    size_t staged_count_ = 0;
    bool staged_failed_ = false;  // the decoder failed right after the seek
    std::thread thread_;
};

}  // namespace tavro
