#pragma once
// A PulseAudio playback stream that pulls interleaved f32 from a callback. Unlike SDL's device,
// a paused stream is corked: the server asks for nothing and no thread of ours wakes up.
#include <cstddef>
#include <memory>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace tavro::pulse {

class PlaybackStream {
  public:
    // Runs on the stream's own thread with its lock held: fill `samples` interleaved floats.
    using Callback = void (*)(void* user, float* out, int samples);

    // Opens a corked stream on the sink with this description (the name SDL lists it under);
    // null when the server or the sink cannot be had.
    static std::unique_ptr<PlaybackStream> open(const std::string& description, Callback callback,
                                                void* user);
    ~PlaybackStream();
    PlaybackStream(const PlaybackStream&) = delete;
    PlaybackStream& operator=(const PlaybackStream&) = delete;

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    // Uncorks (or corks) the stream; it stays connected either way.
    void start();
    void pause();
    // The connection or the stream failed: the server went away or dropped the sink.
    bool lost();
    // Drops what the server holds and has not played yet.
    void drop_buffered();

    // Holds the stream's lock: the callback does not run meanwhile. May be taken again by the
    // same thread.
    class Lock {
      public:
        explicit Lock(PlaybackStream& s);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

      private:
        pa_threaded_mainloop* loop_;
    };

  private:
    PlaybackStream() = default;
    static void on_write(pa_stream* s, std::size_t bytes, void* self);
    void cork(bool corked);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    int rate_ = 0;
    int channels_ = 0;
    bool running_ = false;  // under the lock
    Callback callback_ = nullptr;
    void* user_ = nullptr;
};

}  // namespace tavro::pulse
