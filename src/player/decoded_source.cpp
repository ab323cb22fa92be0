#include "player/decoded_source.h"

#include <algorithm>
#include <chrono>

namespace tavro {

namespace {
constexpr size_t kRingSize = size_t{1} << 17;  // floats; about 1.5 s of 44.1 kHz stereo
constexpr size_t kChunk = 4096;
}  // namespace

DecodedSource::DecodedSource(std::unique_ptr<ffmpeg::AudioDecoder> decoder)
    : decoder_(std::move(decoder)),
      rate_(decoder_->sample_rate()),
      channels_(decoder_->channels()),
      ring_(kRingSize),
      mask_(kRingSize - 1) {
    thread_ = std::thread([this] { run(); });
}

DecodedSource::~DecodedSource() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

bool DecodedSource::seek(double seconds) {
    std::unique_lock lock(mutex_);
    seek_request_ = seconds;
    seek_result_.reset();
    cv_.notify_all();
    cv_.wait(lock, [this] { return seek_result_.has_value(); });
    return *seek_result_;
}

bool DecodedSource::wait_first_samples(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [this] {
        return write_.load(std::memory_order_acquire) > 0 ||
               finished_.load(std::memory_order_acquire);
    });
}

void DecodedSource::hold(bool held) {
    {
        std::lock_guard lock(mutex_);
        held_ = held;
    }
    cv_.notify_all();
}

void DecodedSource::run() {
    std::vector<float> chunk(kChunk - kChunk % channels_);
    const double ring_seconds =
        static_cast<double>(kRingSize) / (static_cast<double>(channels_) * std::max(rate_, 1u));
    const auto poll = std::chrono::milliseconds(
        std::clamp(static_cast<long>(ring_seconds * 1000.0 / 4.0), 5L, 200L));
    // Nothing read since the last look (paused, or the track's end reached): look less
    // often, yet at least twice per ring, so a resume finds the ring refilled in time.
    const auto idle_poll =
        std::max(poll, std::chrono::milliseconds(static_cast<long>(ring_seconds * 1000.0 / 2.0)));
    auto wait = poll;
    std::uint64_t last_read = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (quit_) return;
        if (seek_request_) {
            double t = *seek_request_;
            seek_request_.reset();
            lock.unlock();
            bool ok = decoder_->seek(t);
            if (ok) {
                // Everything written so far is stale; the callback skips to here.
                finished_.store(false, std::memory_order_release);
                failed_.store(false, std::memory_order_release);
                discard_to_.store(write_.load(std::memory_order_relaxed),
                                  std::memory_order_release);
            }
            lock.lock();
            seek_result_ = ok;
            cv_.notify_all();
            continue;
        }
        if (!finished_.load(std::memory_order_relaxed)) {
            std::uint64_t w = write_.load(std::memory_order_relaxed);
            std::uint64_t r = std::max(read_.load(std::memory_order_acquire),
                                       discard_to_.load(std::memory_order_relaxed));
            size_t space = kRingSize - static_cast<size_t>(w - r);
            if (space >= chunk.size()) {
                lock.unlock();
                size_t n = decoder_->read(chunk.data(), chunk.size());
                for (size_t i = 0; i < n; ++i) ring_[(w + i) & mask_] = chunk[i];
                write_.store(w + n, std::memory_order_release);
                if (n == 0) {
                    failed_.store(decoder_->failed(), std::memory_order_release);
                    finished_.store(true, std::memory_order_release);
                }
                lock.lock();
                if (w == 0 || n == 0) cv_.notify_all();  // wakes wait_first_samples()
                continue;
            }
        }
        // The callback cannot wake us without a system call, so poll while the ring is full:
        // a quarter of what the ring holds, at most 200 ms.
        if (held_) {
            cv_.wait(lock);
            continue;
        }
        const std::uint64_t r = read_.load(std::memory_order_acquire);
        wait = r == last_read ? std::min(wait * 2, idle_poll) : poll;
        last_read = r;
        cv_.wait_for(lock, wait);
    }
}

}  // namespace tavro
