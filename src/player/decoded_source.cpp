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
      mask_(kRingSize - 1),
      staged_(kChunk - kChunk % channels_) {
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

void DecodedSource::request_seek(double seconds) {
    std::lock_guard lock(mutex_);
    seek_request_ = seconds;
    seek_result_.reset();
    cv_.notify_all();
}

bool DecodedSource::await_seek() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return seek_result_.has_value(); });
    return *seek_result_;
}

void DecodedSource::publish_seek() {
    {
        std::lock_guard lock(mutex_);
        if (!awaiting_publish_) return;
        // The callback is held off: what it has not read yet is stale and may be overwritten.
        const std::uint64_t w = write_.load(std::memory_order_relaxed);
        for (size_t i = 0; i < staged_count_; ++i) ring_[(w + i) & mask_] = staged_[i];
        discard_to_.store(w, std::memory_order_release);
        write_.store(w + staged_count_, std::memory_order_release);
        failed_.store(staged_failed_, std::memory_order_release);
        finished_.store(staged_count_ == 0, std::memory_order_release);
        awaiting_publish_ = false;
    }
    cv_.notify_all();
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
    std::vector<float> chunk(staged_.size());
    const double ring_seconds =
        static_cast<double>(kRingSize) / (static_cast<double>(channels_) * std::max(rate_, 1u));
    const auto poll = std::chrono::milliseconds(
        std::clamp(static_cast<long>(ring_seconds * 1000.0 / 4.0), 5L, 500L));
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
            const bool ok = decoder_->seek(t);
            const size_t n = ok ? decoder_->read(staged_.data(), staged_.size()) : 0;
            lock.lock();
            seek_result_ = ok;
            staged_count_ = n;
            staged_failed_ = ok && n == 0 && decoder_->failed();
            awaiting_publish_ = ok;
            cv_.notify_all();
            // The ring is the callback's until the player has published the new samples.
            cv_.wait(lock, [this] { return !awaiting_publish_ || quit_; });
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
        // a quarter of what the ring holds (370 ms of 44.1 kHz stereo), at most 500 ms. Each
        // wake refills what was played since; three quarters of the ring stay ahead.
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
