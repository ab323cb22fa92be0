#include "player/output_devices.h"

#include <cstdlib>
#include <string_view>

#include "base/errors.h"
#include "host/app.h"
#include "player/progress.h"
#include "support/pulse/sinks.h"
#include "support/sdl/audio.h"

namespace tavro {

namespace {

// SDL 2.26 crashes when its audio layer starts on a PulseAudio server that has no sink (one
// still starting, or one without a sound card): it copies the server's null default sink name.
// Such a server is no output yet; the next attempt finds its sinks. With no server at all the
// layer starts on SDL's other drivers: a server that comes up just then, still without its
// sinks, is never met by SDL's own connection.
enum class PulseServer { usable, no_sink, unreachable };

bool pulse_may_be_used() {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return !driver || !*driver ||
           std::string_view(driver).find("pulseaudio") != std::string_view::npos;
}

PulseServer pulse_server(std::string& why) {
    if (!pulse_may_be_used()) return PulseServer::usable;  // not ours to ask
    try {
        return pulse::sink_descriptions().empty() ? PulseServer::no_sink : PulseServer::usable;
    } catch (const pulse::ServerError& e) {
        why = e.what();
        return PulseServer::unreachable;
    }
}

// Starts SDL's audio layer (anew with `restart`) for the server as it is now; false, starting
// nothing, for a server without a sink. Throws sdl::AudioError, or pulse::ServerError when the
// only driver left to try was the unreachable server's.
bool start_layer(bool restart) {
    std::string why;
    const PulseServer server = pulse_server(why);
    if (server == PulseServer::no_sink) return false;
    const std::string_view skip = server == PulseServer::unreachable ? "pulseaudio" : "";
    try {
        restart ? sdl::restart_audio(skip) : sdl::start_audio(skip);
    } catch (const sdl::AudioError&) {
        if (server == PulseServer::unreachable) throw pulse::ServerError(why);
        throw;
    }
    return true;
}

// The output devices' names in the system's order. SDL reads PulseAudio's sinks once, when it
// starts; the server itself is asked, so the names are those of the server running now.
// Throws sdl::AudioError or pulse::ServerError.
std::vector<std::optional<std::string>> device_names() {
    if (!start_layer(false)) return {};
    if (sdl::current_driver() != "pulseaudio") return sdl::list_output_devices();
    std::vector<std::optional<std::string>> names;
    for (auto& d : pulse::sink_descriptions()) names.emplace_back(std::move(d));
    return names;
}

std::shared_ptr<OutputStream> open_stream(const std::string& name,
                                          const std::function<void()>& close_current) {
    auto stream = OutputStream::open(name);
    if (!stream && close_current) {
        close_current();
        stream = OutputStream::open(name);
    }
    return stream;
}

}  // namespace

std::vector<OutputDeviceInfo> list_output_devices() {
    std::vector<std::optional<std::string>> names;
    try {
        names = device_names();
    } catch (const sdl::AudioError& e) {
        throw CommandError(e.what());
    } catch (const pulse::ServerError& e) {
        throw CommandError(e.what());
    }
    std::vector<OutputDeviceInfo> out;
    for (auto& n : names) {
        if (n) out.push_back({*n, *n});
    }
    return out;
}

std::optional<std::string> default_output_device_name() {
    const std::string driver = sdl::current_driver();
    if (driver.empty()) return std::nullopt;  // no audio layer running: nothing to follow
    // SDL's own answer stays at the default it saw first; ask the server itself.
    if (driver == "pulseaudio") return pulse::default_sink_description();
    if (auto name = sdl::default_output_device_name()) return name;
    try {
        auto names = device_names();
        if (names.size() == 1 && names[0]) return names[0];
    } catch (const std::runtime_error&) {
    }
    return std::nullopt;
}

bool output_device_listed(const std::string& name) {
    if (sdl::current_driver().empty()) return false;
    try {
        for (auto& n : device_names())
            if (n && *n == name) return true;
    } catch (const std::runtime_error&) {
    }
    return false;
}

void restart_audio_layer() {
    try {
        start_layer(true);
    } catch (const std::runtime_error&) {
        // No audio output now: the next attempt starts it again.
    }
}

std::optional<ActiveOutput> open_output_device(const std::optional<std::string>& name,
                                               const std::function<void()>& close_current) {
    try {
        if (!start_layer(false)) return std::nullopt;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    if (name) {
        try {
            for (auto& n : device_names()) {
                if (!n || *n != *name) continue;
                if (auto s = open_stream(*n, close_current)) return ActiveOutput{s, *name};
                break;
            }
        } catch (const std::runtime_error&) {
        }
    }
    auto def = default_output_device_name();
    if (!def) return std::nullopt;
    if (auto s = open_stream(*def, close_current)) return ActiveOutput{s, *def};
    return std::nullopt;
}

std::unique_ptr<DecodedSource> load_track(const std::string& path) {
    auto decoder = ffmpeg::AudioDecoder::open(path);
    if (!decoder || decoder->channels() == 0 || decoder->channels() > kMaxSourceChannels ||
        decoder->sample_rate() == 0)
        return nullptr;
    return std::make_unique<DecodedSource>(std::move(decoder));
}

void reload_track_on_new_device(const std::optional<ActiveOutput>& output,
                                std::shared_ptr<PlaybackQueue>& queue, const std::string& path,
                                float volume, bool playing,
                                const std::shared_ptr<PlaybackShared>& shared) {
    if (path.empty() || !output) return;
    queue = output->stream->create_queue();
    double t = playback_seconds(*shared);
    auto decoder = ffmpeg::AudioDecoder::open(path);
    if (!decoder || decoder->channels() == 0 || decoder->channels() > kMaxSourceChannels) return;
    decoder->skip(t);
    auto source = std::make_unique<SampleTapSource>(
        std::make_unique<DecodedSource>(std::move(decoder)), shared);
    if (!queue) return;
    queue->set_volume(volume);
    queue->set_paused(!playing);  // before the append, so a paused track sounds no sample
    queue->append(std::move(source));
}

void emit_output_device_changed(App& app, Poisonable<OutputDeviceState>& stored,
                                const std::optional<std::string>& selected,
                                const std::optional<std::string>& active) {
    OutputDeviceState state{selected, active, !selected.has_value()};
    try {
        stored.with([&](OutputDeviceState& s) { s = state; });
    } catch (const PoisonedLock&) {
        // The stored state stays; the event still tells the new one.
    }
    app.emit("audio-output-device-changed", to_json_text(state));
}

}  // namespace tavro
