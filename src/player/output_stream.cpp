#include "player/output_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavro {

PlaybackQueue::PlaybackQueue(std::shared_ptr<OutputStream> stream) : stream_(std::move(stream)) {}

PlaybackQueue::~PlaybackQueue() {
    stream_->remove(this);
    // sources_ is released after the device lock, off the callback's path.
}

void PlaybackQueue::append(std::unique_ptr<SampleTapSource> source) {
    AudioDevice::Lock lock(stream_->device());
    source->inner().hold(paused_.load(std::memory_order_relaxed));
    sources_.push_back(std::move(source));
    drained_.store(false, std::memory_order_relaxed);
    had_source_ = true;
    drained_seen_at_.reset();
}

void PlaybackQueue::set_paused(bool paused) {
    paused_.store(paused, std::memory_order_relaxed);
    // A paused queue reads nothing: its decoders need not look at their rings.
    AudioDevice::Lock lock(stream_->device());
    for (auto& s : sources_) s->inner().hold(paused);
}

void PlaybackQueue::stop() {
    std::vector<std::unique_ptr<SampleTapSource>> old;
    {
        AudioDevice::Lock lock(stream_->device());
        old.swap(sources_);
        current_ = 0;
    }
    had_source_ = false;
}

bool PlaybackQueue::seek(double seconds) {
    SampleTapSource* source = nullptr;
    {
        AudioDevice::Lock lock(stream_->device());
        if (current_ < sources_.size()) source = sources_[current_].get();
    }
    if (!source) return true;
    // Only this (player) thread frees sources, so the pointer stays valid meanwhile.
    return source->seek(seconds);
}

bool PlaybackQueue::played_out() {
    if (!had_source_ || !drained_.load(std::memory_order_acquire)) return false;
    const std::uint64_t now = stream_->rendered_frames();
    if (!drained_seen_at_) drained_seen_at_ = now;
    return now >= *drained_seen_at_ + static_cast<std::uint64_t>(stream_->buffer_frames());
}

bool PlaybackQueue::source_failed() {
    AudioDevice::Lock lock(stream_->device());
    for (auto& s : sources_) {
        if (s->inner().failed()) return true;
    }
    return false;
}

bool PlaybackQueue::pull_frame(int out_channels, int out_rate) {
    while (current_ < sources_.size()) {
        SampleTapSource& src = *sources_[current_];
        DecodedSource& inner = src.inner();
        if (!inner.frame_ready()) {
            if (inner.ended()) {
                if (++current_ == sources_.size()) drained_.store(true, std::memory_order_release);
                continue;
            }
            return false;  // the decoder is behind: a moment of silence
        }
        const std::uint32_t c = inner.channels();
        float in[kMaxSourceChannels];
        for (std::uint32_t k = 0; k < c; ++k) {
            float s = 0.0f;
            src.next(s);
            in[k] = s;
        }
        const auto oc = static_cast<std::uint32_t>(out_channels);
        for (std::uint32_t k = 0; k < oc && k < kMaxSourceChannels; ++k) {
            float v;
            if (c == oc) {
                v = in[k];
            } else if (oc == 1) {
                v = 0.0f;
                for (std::uint32_t j = 0; j < c; ++j) v += in[j];
                v /= static_cast<float>(c);
            } else {
                v = in[k % c];
            }
            prev_[k] = cur_[k];
            cur_[k] = v;
        }
        step_ = static_cast<double>(inner.sample_rate()) / static_cast<double>(out_rate);
        return true;
    }
    return false;
}

void PlaybackQueue::render_add(float* out, int frames, int out_channels, int out_rate) {
    if (paused_.load(std::memory_order_relaxed)) return;  // silence, nothing pulled
    const float volume = volume_.load(std::memory_order_relaxed);
    const int oc = std::min<int>(out_channels, static_cast<int>(kMaxSourceChannels));
    for (int f = 0; f < frames; ++f) {
        while (frac_ >= 1.0) {
            if (!pull_frame(out_channels, out_rate)) return;
            frac_ -= 1.0;
        }
        const float t = static_cast<float>(frac_);
        float* o = out + static_cast<size_t>(f) * out_channels;
        for (int k = 0; k < oc; ++k) o[k] += volume * (prev_[k] + (cur_[k] - prev_[k]) * t);
        frac_ += step_;
    }
}

std::shared_ptr<OutputStream> OutputStream::open(const std::string& device_name) {
    std::shared_ptr<OutputStream> s(new OutputStream());
    s->device_ = AudioDevice::open(device_name, &OutputStream::render, s.get());
    if (!s->device_) return nullptr;
    s->rate_ = s->device_->rate();
    s->channels_ = s->device_->channels();
    s->queues_.reserve(8);
    s->set_running(true);
    return s;
}

void OutputStream::set_running(bool running) {
    if (running == running_) return;
    running_ = running;
    if (running) {
        device_->start();
    } else {
        device_->pause();
    }
}

OutputStream::~OutputStream() {
    device_.reset();
}

std::shared_ptr<PlaybackQueue> OutputStream::create_queue() {
    auto q = std::make_shared<PlaybackQueue>(shared_from_this());
    add(q.get());
    return q;
}

void OutputStream::add(PlaybackQueue* q) {
    AudioDevice::Lock lock(*device_);
    queues_.push_back(q);
}

void OutputStream::remove(PlaybackQueue* q) {
    AudioDevice::Lock lock(*device_);
    queues_.erase(std::remove(queues_.begin(), queues_.end(), q), queues_.end());
}

void OutputStream::render(void* self, float* out, int samples) {
    auto* s = static_cast<OutputStream*>(self);
    std::memset(out, 0, static_cast<size_t>(samples) * sizeof(float));
    const int channels = s->channels_;
    const int rate = s->rate_;
    if (channels <= 0 || rate <= 0) return;
    const int frames = samples / channels;
    for (PlaybackQueue* q : s->queues_) q->render_add(out, frames, channels, rate);
    s->rendered_frames_.fetch_add(static_cast<std::uint64_t>(frames), std::memory_order_relaxed);
    if (frames > s->buffer_frames_.load(std::memory_order_relaxed))
        s->buffer_frames_.store(frames, std::memory_order_relaxed);
    // Volume is passed on as given; the conversion to the device saturates.
    for (int i = 0; i < samples; ++i) {
        float v = out[i];
        out[i] = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
    }
}

}  // namespace tavro
