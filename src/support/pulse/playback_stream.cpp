#include "support/pulse/playback_stream.h"

#include <cstdint>

#include <pulse/pulseaudio.h>

namespace tavro::pulse {

namespace {

constexpr int kFallbackRate = 48000;
constexpr int kChannels = 2;
// About 93 ms of sound in all (85 at 48 kHz), asked for in quarters: the stream wakes about 43
// times a second while it plays, and a late wake still finds 70 ms left. Pausing and seeking
// drop what the server holds, so neither waits for it.
constexpr std::size_t kTargetFrames = 4096;

void signal_loop(void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

// Waits, with the loop's lock held, until the context is ready; false when it failed.
bool wait_context(pa_threaded_mainloop* loop, pa_context* c) {
    for (;;) {
        const pa_context_state_t st = pa_context_get_state(c);
        if (st == PA_CONTEXT_READY) return true;
        if (!PA_CONTEXT_IS_GOOD(st)) return false;
        pa_threaded_mainloop_wait(loop);
    }
}

bool wait_stream(pa_threaded_mainloop* loop, pa_stream* s) {
    for (;;) {
        const pa_stream_state_t st = pa_stream_get_state(s);
        if (st == PA_STREAM_READY) return true;
        if (!PA_STREAM_IS_GOOD(st)) return false;
        pa_threaded_mainloop_wait(loop);
    }
}

bool wait_operation(pa_threaded_mainloop* loop, pa_operation* op) {
    if (!op) return false;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop);
    pa_operation_unref(op);
    return true;
}

struct SinkQuery {
    pa_threaded_mainloop* loop;
    const std::string* description;
    std::string name;
    std::uint32_t rate = 0;
};

}  // namespace

std::unique_ptr<PlaybackStream> PlaybackStream::open(const std::string& description,
                                                     Callback callback, void* user) {
    std::unique_ptr<PlaybackStream> s(new PlaybackStream());
    s->callback_ = callback;
    s->user_ = user;
    s->loop_ = pa_threaded_mainloop_new();
    if (!s->loop_) return nullptr;
    s->context_ = pa_context_new(pa_threaded_mainloop_get_api(s->loop_), "Velmora Music");
    if (!s->context_) return nullptr;
    pa_context_set_state_callback(
        s->context_, [](pa_context*, void* loop) { signal_loop(loop); }, s->loop_);
    if (pa_context_connect(s->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return nullptr;
    if (pa_threaded_mainloop_start(s->loop_) < 0) return nullptr;

    Lock lock(*s);
    if (!wait_context(s->loop_, s->context_)) return nullptr;

    SinkQuery query{s->loop_, &description, {}};
    pa_operation* op = pa_context_get_sink_info_list(
        s->context_,
        [](pa_context*, const pa_sink_info* info, int, void* query_ptr) {
            auto* q = static_cast<SinkQuery*>(query_ptr);
            if (info && info->description && q->name.empty() &&
                *q->description == info->description) {
                q->name = info->name;
                q->rate = info->sample_spec.rate;
            }
            signal_loop(q->loop);
        },
        &query);
    if (!wait_operation(s->loop_, op) || query.name.empty()) return nullptr;

    // At the sink's own rate the server has nothing to resample, and a track at that rate
    // passes our converter unchanged.
    const std::uint32_t rate = query.rate > 0 ? query.rate : kFallbackRate;
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, rate, kChannels};
    s->stream_ = pa_stream_new(s->context_, "Playback", &format, nullptr);
    if (!s->stream_) return nullptr;
    s->rate_ = static_cast<int>(rate);
    s->channels_ = kChannels;
    pa_stream_set_state_callback(
        s->stream_, [](pa_stream*, void* loop) { signal_loop(loop); }, s->loop_);
    pa_stream_set_write_callback(s->stream_, &PlaybackStream::on_write, s.get());
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(kTargetFrames * kChannels * sizeof(float));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    // With the latency adjusted the sink gets half of what the target leaves beside two
    // requests: about 23 ms in quarters. Asked for in halves it got none, and the server ran
    // the sink every half millisecond, costing it a tenth of a core while we play.
    attr.minreq = static_cast<std::uint32_t>(kTargetFrames / 4 * kChannels * sizeof(float));
    attr.fragsize = static_cast<std::uint32_t>(-1);
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (pa_stream_connect_playback(s->stream_, query.name.c_str(), &attr, flags, nullptr, nullptr) <
        0)
        return nullptr;
    if (!wait_stream(s->loop_, s->stream_)) return nullptr;
    return s;
}

PlaybackStream::~PlaybackStream() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    if (stream_) {
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    if (context_) pa_context_unref(context_);
    pa_threaded_mainloop_free(loop_);
}

void PlaybackStream::on_write(pa_stream* stream, std::size_t bytes, void* self) {
    auto* s = static_cast<PlaybackStream*>(self);
    // The server asks for a first buffer while the stream is still corked; that request is
    // served by start().
    if (!s->running_) return;
    const std::size_t frame = static_cast<std::size_t>(s->channels_) * sizeof(float);
    while (bytes >= frame) {
        void* data = nullptr;
        std::size_t n = bytes;
        if (pa_stream_begin_write(stream, &data, &n) < 0 || !data) return;
        n -= n % frame;
        if (n == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        s->callback_(s->user_, static_cast<float*>(data), static_cast<int>(n / sizeof(float)));
        if (pa_stream_write(stream, data, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        bytes -= n;
    }
}

void PlaybackStream::drop_buffered() {
    Lock lock(*this);
    // The server asks for a whole target again at once.
    if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(op);
}

void PlaybackStream::cork(bool corked) {
    Lock lock(*this);
    running_ = !corked;
    if (pa_operation* op = pa_stream_cork(stream_, corked ? 1 : 0, nullptr, nullptr))
        pa_operation_unref(op);
    // What the server still holds belongs to the track as it was: a later start, often of
    // another track or place, must not begin with it.
    if (corked) {
        if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(op);
    }
    if (running_) {
        const std::size_t wanted = pa_stream_writable_size(stream_);
        if (wanted != static_cast<std::size_t>(-1) && wanted > 0) on_write(stream_, wanted, this);
    }
}

bool PlaybackStream::lost() {
    Lock lock(*this);
    return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) ||
           !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_));
}

void PlaybackStream::start() {
    cork(false);
}

void PlaybackStream::pause() {
    cork(true);
}

PlaybackStream::Lock::Lock(PlaybackStream& s) : loop_(s.loop_) {
    pa_threaded_mainloop_lock(loop_);
}

PlaybackStream::Lock::~Lock() {
    pa_threaded_mainloop_unlock(loop_);
}

}  // namespace tavro::pulse
