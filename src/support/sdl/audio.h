#pragma once
// SDL2's audio device layer: device names, the default device, and an open device that
// pulls interleaved f32 from a callback.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavro::sdl {

class AudioError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Output device names in the driver's order; a name that cannot be read is none.
// Throws AudioError when the driver cannot list.
std::vector<std::optional<std::string>> list_output_devices();

// The audio driver in use ("pulseaudio", "dummy", ...); empty when none started.
std::string current_driver();

// The driver's default output device name; none when it has none or does not say.
std::optional<std::string> default_output_device_name();

class AudioDevice {
  public:
    // Runs on SDL's audio thread: fill `samples` interleaved floats.
    using Callback = void (*)(void* user, float* out, int samples);

    // Opens the named device for f32 output; null on failure.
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
