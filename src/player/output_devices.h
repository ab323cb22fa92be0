#pragma once
// Output devices by friendly name: listing, the system default, opening, and carrying the
// current track over to a newly opened device.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/output_stream.h"
#include "player/types.h"

namespace tavro {

class App;

struct OutputDeviceInfo {
    std::string id;
    std::string name;

    void write_json(JsonWriter& w) const {
        w.begin_object().field("id", id).field("name", name).end_object();
    }
};

// The readable device names in the system's order; throws CommandError with the audio
// layer's text when listing fails.
std::vector<OutputDeviceInfo> list_output_devices();

// The system default device's name. A driver that names no default but lists exactly one
// device uses that one. None while no audio layer runs: this never starts one.
std::optional<std::string> default_output_device_name();

// Whether the running server lists a device named exactly `name`; never starts an audio layer.
bool output_device_listed(const std::string& name);

// Starts the audio layer anew, so that it sees the sound server running now (it reads its
// server's devices when it starts, and does not connect to a server that came later). Nothing
// while one of its devices is open.
void restart_audio_layer();

struct ActiveOutput {
    std::shared_ptr<OutputStream> stream;
    std::string device_name;
};

// The first device named exactly `name`, else the system default; none when nothing opens.
// `close_current` closes the output that is open now: drivers that allow one open device
// refuse a second open, and then the open is retried after it.
std::optional<ActiveOutput> open_output_device(const std::optional<std::string>& name,
                                               const std::function<void()>& close_current);

// Builds the chain file -> decoder -> tap for `path`; null when it cannot be loaded.
std::unique_ptr<DecodedSource> load_track(const std::string& path);

void reload_track_on_new_device(const std::optional<ActiveOutput>& output,
                                std::shared_ptr<PlaybackQueue>& queue, const std::string& path,
                                float volume, bool playing,
                                const std::shared_ptr<PlaybackShared>& shared);

void emit_output_device_changed(App& app, Poisonable<OutputDeviceState>& stored,
                                const std::optional<std::string>& selected,
                                const std::optional<std::string>& active);

}  // namespace tavro
