#pragma once
// The open output device: a PulseAudio stream when SDL talks to PulseAudio (a paused stream
// is corked there, so pausing costs nothing), else SDL's own device.
#include <memory>
#include <optional>
#include <string>

#include "support/pulse/playback_stream.h"
#include "support/sdl/audio.h"

namespace tavro {

class AudioDevice {
  public:
    // Runs on the driver's audio thread: fill `samples` interleaved floats.
    using Callback = void (*)(void* user, float* out, int samples);

    // Null on failure.
    static std::unique_ptr<AudioDevice> open(const std::string& name, Callback callback,
                                             void* user);

    int rate() const { return pulse_ ? pulse_->rate() : sdl_->rate(); }
    int channels() const { return pulse_ ? pulse_->channels() : sdl_->channels(); }
    void start();
    void pause();
    // The device went away with its driver or server; it plays no more.
    bool lost();
    // Drops the sound queued at the server, so what the callback gives next is heard next.
    // SDL's own buffer is one callback long: nothing to drop there.
    void drop_buffered();

    // The callback does not run while one is held.
    class Lock {
      public:
        explicit Lock(AudioDevice& d);

      private:
        std::optional<pulse::PlaybackStream::Lock> pulse_;
        std::optional<sdl::AudioDevice::Lock> sdl_;
    };

  private:
    AudioDevice() = default;
    std::unique_ptr<pulse::PlaybackStream> pulse_;
    std::unique_ptr<sdl::AudioDevice> sdl_;
};

}  // namespace tavro
