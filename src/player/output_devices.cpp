#include "player/output_devices.h"

#include "base/errors.h"
#include "host/app.h"
#include "player/progress.h"
#include "support/pulse/default_sink.h"
#include "support/sdl/audio.h"

namespace tavro {

std::vector<OutputDeviceInfo> list_output_devices() {
    std::vector<std::optional<std::string>> names;
    try {
        names = sdl::list_output_devices();
    } catch (const sdl::AudioError& e) {
        throw CommandError(e.what());
    }
    std::vector<OutputDeviceInfo> out;
    for (auto& n : names) {
        if (n) out.push_back({*n, *n});
    }
    return out;
}

std::optional<std::string> default_output_device_name() {
    // SDL's own answer stays at the default it saw first; ask the server itself.
    if (sdl::current_driver() == "pulseaudio") {
        if (auto name = pulse::default_sink_description()) return name;
    }
    if (auto name = sdl::default_output_device_name()) return name;
    try {
        auto names = sdl::list_output_devices();
        if (names.size() == 1 && names[0]) return names[0];
    } catch (const sdl::AudioError&) {
    }
    return std::nullopt;
}

namespace {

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

std::optional<ActiveOutput> open_output_device(const std::optional<std::string>& name,
                                               const std::function<void()>& close_current) {
    if (name) {
        try {
            for (auto& n : sdl::list_output_devices()) {
                if (!n || *n != *name) continue;
                if (auto s = open_stream(*n, close_current)) return ActiveOutput{s, *name};
                break;
            }
        } catch (const sdl::AudioError&) {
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
