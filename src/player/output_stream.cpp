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

namespace {

// One sample of an output channel from a frame of `c` channels: the same channel, the mean for
// a mono device, else the source's channels in turn.
float map_channel(const float* in, std::uint32_t c, std::uint32_t oc, std::uint32_t k) {
    if (c == oc) return in[k];
    if (oc == 1) {
        float v = 0.0f;
        for (std::uint32_t j = 0; j < c; ++j) v += in[j];
        return v / static_cast<float>(c);
    }
    return in[k % c];
}

// One frame of `c` samples from the source, through its tap.
void take_frame(SampleTapSource& src, std::uint32_t c, float* in) {
    for (std::uint32_t k = 0; k < c; ++k) {
        float s = 0.0f;
        src.next(s);
        in[k] = s;
    }
}

}  // namespace

int PlaybackQueue::converted_channels(const DecodedSource& s) const {
    return std::min(static_cast<int>(s.channels()), stream_->channels_);
}

std::unique_ptr<RateConverter> PlaybackQueue::make_converter(const DecodedSource& s) const {
    return RateConverter::create(converted_channels(s), static_cast<int>(s.sample_rate()),
                                 stream_->rate_);
}

void PlaybackQueue::append(std::unique_ptr<SampleTapSource> source) {
    Entry e{std::move(source), nullptr};
    DecodedSource& inner = e.source->inner();
    if (static_cast<int>(inner.sample_rate()) != stream_->rate_) {
        e.converter = make_converter(inner);
        if (!e.converter) return;  // a format the converter refuses stays silent
    }
    AudioDevice::Lock lock(stream_->device());
    inner.hold(paused_.load(std::memory_order_relaxed));
    // A start of its own (a play, a reopened file, a new device): what the server still holds
    // from before (the last track's tail, silence while this one loaded) would sound first.
    if (current_ >= sources_.size()) stream_->device().drop_buffered();
    sources_.push_back(std::move(e));
    drained_.store(false, std::memory_order_relaxed);
    had_source_ = true;
    drained_seen_at_.reset();
}

void PlaybackQueue::set_paused(bool paused) {
    paused_.store(paused, std::memory_order_relaxed);
    // A paused queue reads nothing: its decoders need not look at their rings.
    AudioDevice::Lock lock(stream_->device());
    for (auto& e : sources_) e.source->inner().hold(paused);
}

void PlaybackQueue::stop() {
    std::vector<Entry> old;
    {
        AudioDevice::Lock lock(stream_->device());
        old.swap(sources_);
        current_ = 0;
    }
    had_source_ = false;
}

bool PlaybackQueue::seek(double seconds, const std::function<void()>& landed) {
    Entry* e = nullptr;
    {
        AudioDevice::Lock lock(stream_->device());
        if (current_ < sources_.size()) e = &sources_[current_];
    }
    if (!e) {
        landed();
        return true;
    }
    // Only this (player) thread changes the entries, so the pointer stays valid meanwhile.
    DecodedSource& inner = e->source->inner();
    inner.request_seek(seconds);
    // Made while the decoder seeks: the converter in use holds the old audio.
    std::unique_ptr<RateConverter> fresh = e->converter ? make_converter(inner) : nullptr;
    if (!inner.await_seek()) return false;
    {
        AudioDevice::Lock lock(stream_->device());
        inner.publish_seek();
        if (fresh) e->converter.swap(fresh);
        // The old place's sound still queued at the server would play before the new one.
        stream_->device().drop_buffered();
        landed();
    }
    return true;  // the old converter is freed here, off the callback's lock
}

bool PlaybackQueue::played_out() {
    if (!had_source_ || !drained_.load(std::memory_order_acquire)) return false;
    const std::uint64_t now = stream_->rendered_frames();
    if (!drained_seen_at_) drained_seen_at_ = now;
    return now >= *drained_seen_at_ + static_cast<std::uint64_t>(stream_->buffer_frames());
}

std::chrono::milliseconds PlaybackQueue::ready_ahead() const {
    // Only this (player) thread changes the entries; the callback reads them.
    if (sources_.empty() || drained_.load(std::memory_order_acquire))
        return std::chrono::milliseconds(0);
    const DecodedSource& last = sources_.back().source->inner();
    if (last.sample_rate() == 0) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(last.ready_frames() * 1000 / last.sample_rate());
}

bool PlaybackQueue::source_failed() {
    AudioDevice::Lock lock(stream_->device());
    for (auto& e : sources_) {
        if (e.source->inner().failed()) return true;
    }
    return false;
}

int PlaybackQueue::render_direct(Entry& e, float* out, int frames, int out_channels, float volume,
                                 bool& ended) {
    SampleTapSource& src = *e.source;
    DecodedSource& inner = src.inner();
    const std::uint32_t c = inner.channels();
    const auto oc = static_cast<std::uint32_t>(out_channels);
    for (int f = 0; f < frames; ++f) {
        if (!inner.frame_ready()) {
            ended = inner.ended();
            return f;
        }
        float in[kMaxSourceChannels];
        take_frame(src, c, in);
        float* o = out + static_cast<size_t>(f) * oc;
        for (std::uint32_t k = 0; k < oc && k < kMaxSourceChannels; ++k)
            o[k] += volume * map_channel(in, c, oc, k);
    }
    return frames;
}

int PlaybackQueue::pull_block(Entry& e) {
    SampleTapSource& src = *e.source;
    DecodedSource& inner = src.inner();
    RateConverter& rc = *e.converter;
    const std::uint32_t c = inner.channels();
    const auto r = static_cast<std::uint32_t>(rc.channels());
    float* dst = rc.input();
    int k = 0;
    for (; k < RateConverter::kBlockFrames && inner.frame_ready(); ++k) {
        float in[kMaxSourceChannels];
        take_frame(src, c, in);
        float* d = dst + static_cast<size_t>(k) * r;
        for (std::uint32_t j = 0; j < r; ++j) d[j] = map_channel(in, c, r, j);
    }
    return k;
}

int PlaybackQueue::render_converted(Entry& e, float* out, int frames, int out_channels,
                                    float volume, bool& ended) {
    RateConverter& rc = *e.converter;
    const int r = rc.channels();
    const int oc = std::min(out_channels, static_cast<int>(kMaxSourceChannels));
    int f = 0;
    while (f < frames) {
        if (rc.available() == 0) {
            if (rc.finished()) {
                ended = true;
                return f;
            }
            const int k = pull_block(e);
            if (k > 0) {
                rc.convert(k);
            } else if (e.source->inner().ended()) {
                rc.drain();
            } else {
                return f;  // the decoder is behind
            }
            continue;
        }
        const int n = std::min(rc.available(), frames - f);
        const float* in = rc.output();
        for (int i = 0; i < n; ++i) {
            float* o = out + static_cast<size_t>(f + i) * out_channels;
            const float* v = in + static_cast<size_t>(i) * r;
            if (r == oc) {
                for (int k = 0; k < oc; ++k) o[k] += volume * v[k];
            } else {
                for (int k = 0; k < oc; ++k) o[k] += volume * v[k % r];
            }
        }
        rc.consume(n);
        f += n;
    }
    return f;
}

void PlaybackQueue::render_add(float* out, int frames, int out_channels) {
    if (paused_.load(std::memory_order_relaxed)) return;  // silence, nothing pulled
    const float volume = volume_.load(std::memory_order_relaxed);
    int done = 0;
    while (done < frames && current_ < sources_.size()) {
        Entry& e = sources_[current_];
        float* o = out + static_cast<size_t>(done) * out_channels;
        bool ended = false;
        done += e.converter ? render_converted(e, o, frames - done, out_channels, volume, ended)
                            : render_direct(e, o, frames - done, out_channels, volume, ended);
        if (done < frames && !ended) return;  // the decoder is behind: a moment of silence
        if (ended && ++current_ == sources_.size()) drained_.store(true, std::memory_order_release);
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
    for (PlaybackQueue* q : s->queues_) q->render_add(out, frames, channels);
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
