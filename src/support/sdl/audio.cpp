#include "support/sdl/audio.h"

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "support/sdl/library.h"

namespace tavro::sdl {

namespace {

// The layer's state. SDL's audio calls are made under the mutex, so a listing on a command
// thread never meets a restart on the player thread.
struct Layer {
    std::mutex mutex;
    bool running = false;
    int open_devices = 0;
};

Layer& layer() {
    // Never destroyed: devices may still close while the process exits.
    static auto* l = new Layer();
    return *l;
}

// The drivers SDL would try, less `skip`: those the user named in SDL_AUDIODRIVER, else all
// that SDL tries by itself ("disk" and "dummy" only run when named: one writes the sound to a
// file, the other nowhere).
std::string drivers_without(std::string_view skip) {
    std::vector<std::string> names;
    const char* env = std::getenv("SDL_AUDIODRIVER");
    if (env && *env) {
        std::string_view list(env);
        while (!list.empty()) {
            const auto comma = list.find(',');
            names.emplace_back(list.substr(0, comma));
            list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        }
    } else {
        for (int i = 0; i < api().SDL_GetNumAudioDrivers(); ++i) {
            const char* d = api().SDL_GetAudioDriver(i);
            if (d && std::string_view(d) != "disk" && std::string_view(d) != "dummy")
                names.emplace_back(d);
        }
    }
    std::string out;
    for (const auto& n : names) {
        if (n.empty() || n == skip) continue;
        if (!out.empty()) out += ',';
        out += n;
    }
    return out;
}

// With the layer's mutex held.
void start_locked(Layer& l, std::string_view skip) {
    if (l.running) return;
    if (!library()) throw AudioError("no audio output: " + dl::Opened<Library>::error());
    api().SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Velmora Music");
    if (!skip.empty()) {
        const std::string drivers = drivers_without(skip);
        if (drivers.empty())
            throw AudioError("no audio output: no audio driver but " + std::string(skip));
        api().SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    }
    const bool started = api().SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    // Back to the user's own choice (the environment's), for the next start.
    if (!skip.empty()) api().SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (started) {
        l.running = true;
        return;
    }
    // SDL keeps its error per thread: it is read here, on the thread that failed.
    const char* e = api().SDL_GetError();
    throw AudioError(e && *e ? std::string("no audio output: ") + e
                             : std::string("no audio output could be started"));
}

void trampoline(void* user, Uint8* stream, int len) {
    static_cast<AudioDevice*>(user)->run(reinterpret_cast<float*>(stream),
                                         len / static_cast<int>(sizeof(float)));
}

}  // namespace

void start_audio(std::string_view skip) {
    Layer& l = layer();
    std::lock_guard lock(l.mutex);
    start_locked(l, skip);
}

void restart_audio(std::string_view skip) {
    Layer& l = layer();
    std::lock_guard lock(l.mutex);
    if (l.open_devices > 0) return;
    if (l.running) {
        api().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        l.running = false;
    }
    start_locked(l, skip);
}

std::vector<std::optional<std::string>> list_output_devices() {
    Layer& l = layer();
    std::lock_guard lock(l.mutex);
    // Started by its owner only, who knows the sound server it may meet.
    if (!l.running) throw AudioError("no audio output: the audio layer is not running");
    int n = api().SDL_GetNumAudioDevices(0);
    if (n < 0) {
        const char* e = api().SDL_GetError();
        throw AudioError(e && *e ? std::string("cannot list the audio outputs: ") + e
                                 : std::string("cannot list the audio outputs"));
    }
    std::vector<std::optional<std::string>> names;
    for (int i = 0; i < n; ++i) {
        const char* name = api().SDL_GetAudioDeviceName(i, 0);
        if (name) {
            names.emplace_back(name);
        } else {
            names.emplace_back(std::nullopt);
        }
    }
    return names;
}

std::string current_driver() {
    Layer& l = layer();
    std::lock_guard lock(l.mutex);
    if (!l.running) return {};
    const char* d = api().SDL_GetCurrentAudioDriver();
    return d ? d : "";
}

std::optional<std::string> default_output_device_name() {
    Layer& l = layer();
    std::lock_guard lock(l.mutex);
    if (!l.running) return std::nullopt;
    char* name = nullptr;
    SDL_AudioSpec format{};
    if (api().SDL_GetDefaultAudioInfo(&name, &format, 0) != 0 || !name) return std::nullopt;
    std::string s(name);
    api().SDL_free(name);
    return s;
}

std::unique_ptr<AudioDevice> AudioDevice::open(const std::string& name, Callback callback,
                                               void* user) {
    Layer& l = layer();
    std::lock_guard lock(l.mutex);
    if (!l.running) return nullptr;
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
    SDL_AudioDeviceID id = api().SDL_OpenAudioDevice(name.c_str(), 0, &want, &have,
                                                     SDL_AUDIO_ALLOW_FREQUENCY_CHANGE |
                                                         SDL_AUDIO_ALLOW_CHANNELS_CHANGE |
                                                         SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (id == 0) return nullptr;
    ++l.open_devices;
    d->id_ = id;
    d->rate_ = have.freq;
    d->channels_ = have.channels;
    d->buffer_samples_ = static_cast<int>(have.size / sizeof(float));
    if (d->buffer_samples_ < have.samples * have.channels)
        d->buffer_samples_ = have.samples * have.channels;
    return d;
}

void AudioDevice::start() {
    api().SDL_PauseAudioDevice(id_, 0);
}

void AudioDevice::pause() {
    api().SDL_PauseAudioDevice(id_, 1);
}

bool AudioDevice::lost() const {
    return api().SDL_GetAudioDeviceStatus(id_) == SDL_AUDIO_STOPPED;
}

AudioDevice::~AudioDevice() {
    if (!id_) return;
    Layer& l = layer();
    std::lock_guard lock(l.mutex);
    api().SDL_CloseAudioDevice(id_);
    --l.open_devices;
}

AudioDevice::Lock::Lock(AudioDevice& d) : id_(d.id_) {
    api().SDL_LockAudioDevice(id_);
}
AudioDevice::Lock::~Lock() {
    api().SDL_UnlockAudioDevice(id_);
}

}  // namespace tavro::sdl
