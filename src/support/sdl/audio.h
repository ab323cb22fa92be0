#pragma once
// SDL2's audio device layer: device names, the default device, and an open device that
// pulls interleaved f32 from a callback. The layer reads its sound server's devices once, when
// it starts: it is started again (restart_audio) to see a server that came or came back.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::sdl {

class AudioError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Starts the layer unless it runs; with a `skip` that is not empty, on any driver but that one
// (of those the user named in SDL_AUDIODRIVER, else of those SDL tries by itself). Throws
// AudioError with its text when it cannot start.
void start_audio(std::string_view skip);

// Stops the layer and starts it anew, as start_audio does; nothing while one of its devices is
// open. Throws AudioError when it cannot start.
void restart_audio(std::string_view skip);

// Output device names in the driver's order; a name that cannot be read is none. Throws
// AudioError when the layer is not running or cannot list.
std::vector<std::optional<std::string>> list_output_devices();

// The audio driver in use ("pulseaudio", "dummy", ...); empty while the layer is not running.
std::string current_driver();

// The driver's default output device name; none when it has none, does not say, or the layer
// is not running.
std::optional<std::string> default_output_device_name();

class AudioDevice {
  public:
    // Runs on SDL's audio thread: fill `samples` interleaved floats.
    using Callback = void (*)(void* user, float* out, int samples);

    // Opens the named device for f32 output while the layer runs; null on failure.
    static std::unique_ptr<AudioDevice> open(const std::string& name, Callback callback,
                                             void* user);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    // Floats per callback, the largest buffer the callback is handed.
    int buffer_samples() const { return buffer_samples_; }
    // Starts (or resumes) the callback; pause() stops it, the device staying open.
    void start();
    void pause();
    // The driver gave the device up (it was unplugged, or its server went away).
    bool lost() const;
    // Called by SDL's audio thread.
    void run(float* out, int samples) { callback_(user_, out, samples); }

    // Holds the device's mixer lock: the callback does not run meanwhile.
    class Lock {
      public:
        explicit Lock(AudioDevice& d);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

      private:
        unsigned id_;
    };

  private:
    AudioDevice() = default;
    unsigned id_ = 0;
    int rate_ = 0;
    int channels_ = 0;
    int buffer_samples_ = 0;
    Callback callback_ = nullptr;
    void* user_ = nullptr;
};

}  // namespace tavro::sdl
