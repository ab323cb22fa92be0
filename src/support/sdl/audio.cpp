#include "support/sdl/audio.h"

#include <mutex>

#include <SDL2/SDL.h>

namespace tavro::sdl {

namespace {

bool init_audio() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Velmora Music");
        ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    });
    return ok;
}

void trampoline(void* user, Uint8* stream, int len) {
    static_cast<AudioDevice*>(user)->run(reinterpret_cast<float*>(stream),
                                         len / static_cast<int>(sizeof(float)));
}

}  // namespace

std::vector<std::optional<std::string>> list_output_devices() {
    if (!init_audio()) throw AudioError(SDL_GetError());
    int n = SDL_GetNumAudioDevices(0);
    if (n < 0) throw AudioError(SDL_GetError());
    std::vector<std::optional<std::string>> names;
    for (int i = 0; i < n; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        if (name) {
            names.emplace_back(name);
        } else {
            names.emplace_back(std::nullopt);
        }
    }
    return names;
}

std::string current_driver() {
    if (!init_audio()) return {};
    const char* d = SDL_GetCurrentAudioDriver();
    return d ? d : "";
}

std::optional<std::string> default_output_device_name() {
    if (!init_audio()) return std::nullopt;
    char* name = nullptr;
    SDL_AudioSpec format{};
    if (SDL_GetDefaultAudioInfo(&name, &format, 0) != 0 || !name) return std::nullopt;
    std::string s(name);
    SDL_free(name);
    return s;
}

std::unique_ptr<AudioDevice> AudioDevice::open(const std::string& name, Callback callback,
                                               void* user) {
    if (!init_audio()) return nullptr;
    std::unique_ptr<AudioDevice> d(new AudioDevice());
    d->callback_ = callback;
    d->user_ = user;
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;  // about 21 ms: few wake-ups, still quick starts and seeks
    want.callback = trampoline;
    want.userdata = d.get();
    SDL_AudioSpec have{};
    SDL_AudioDeviceID id =
        SDL_OpenAudioDevice(name.c_str(), 0, &want, &have,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE |
                                SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (id == 0) return nullptr;
    d->id_ = id;
    d->rate_ = have.freq;
    d->channels_ = have.channels;
    d->buffer_samples_ = static_cast<int>(have.size / sizeof(float));
    if (d->buffer_samples_ < have.samples * have.channels)
        d->buffer_samples_ = have.samples * have.channels;
    return d;
}

void AudioDevice::start() {
    SDL_PauseAudioDevice(id_, 0);
}

void AudioDevice::pause() {
    SDL_PauseAudioDevice(id_, 1);
}

AudioDevice::~AudioDevice() {
    if (id_) SDL_CloseAudioDevice(id_);
}

AudioDevice::Lock::Lock(AudioDevice& d) : id_(d.id_) {
    SDL_LockAudioDevice(id_);
}
AudioDevice::Lock::~Lock() {
    SDL_UnlockAudioDevice(id_);
}

}  // namespace tavro::sdl
