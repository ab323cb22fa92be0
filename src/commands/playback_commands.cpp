// Playback commands: the player channel, the shared counters and the media controls.
#include <cstdint>

#include "commands/register.h"
#include "player/spectrum.h"
#include "player/types.h"

namespace tavro {

void register_playback_commands(CommandTable& t) {
    t.sync("play_audio", [](Invocation& inv) -> Reply {
        inv.arg<std::string>("path");
        inv.arg<std::string>("title");
        inv.arg<std::string>("artist");
        inv.arg<std::string>("album");
        inv.arg<std::string>("cover");
        inv.arg<std::uint32_t>("duration");
        inv.state<PlayerState>("state");
        not_available(inv);
    });
    t.sync("pause_audio", [](Invocation& inv) -> Reply {
        inv.state<PlayerState>("state");
        not_available(inv);
    });
    t.sync("resume_audio", [](Invocation& inv) -> Reply {
        inv.state<PlayerState>("state");
        not_available(inv);
    });
    t.sync("seek_audio", [](Invocation& inv) -> Reply {
        inv.arg<double>("time");
        inv.arg<bool>("isPlaying");
        inv.arg<std::uint64_t>("requestId");
        inv.state<PlayerState>("state");
        not_available(inv);
    });
    t.sync("set_volume", [](Invocation& inv) -> Reply {
        inv.arg<float>("volume");
        inv.state<PlayerState>("state");
        not_available(inv);
    });
    t.sync("update_playback_metadata", [](Invocation& inv) -> Reply {
        inv.arg<std::string>("title");
        inv.arg<std::string>("artist");
        inv.arg<std::string>("album");
        inv.arg<std::string>("cover");
        inv.arg<std::uint32_t>("duration");
        inv.arg<bool>("isPlaying");
        inv.state<PlayerState>("state");
        not_available(inv);
    });
    t.sync("get_playback_progress", [](Invocation& inv) {
        auto state = inv.state<PlayerState>("state");
        std::uint64_t pos = state->shared->position_samples.load();
        std::uint32_t rate = state->shared->sample_rate.load();
        std::uint32_t channels = state->shared->channels.load();
        double seconds = 0.0;
        if (rate != 0 && channels != 0) {
            std::uint64_t per_second = static_cast<std::uint64_t>(rate) * channels;
            seconds = static_cast<double>(pos) / static_cast<double>(per_second);
        }
        return Reply::value(seconds);
    });
    t.sync("get_audio_visualizer_samples", [](Invocation& inv) {
        auto state = inv.state<PlayerState>("state");
        std::uint32_t rate = state->shared->sample_rate.load();
        auto samples = snapshot_visualizer_samples(state->shared->visualizer);
        return Reply::value(compute_spectrum_bands(samples, rate, 48));
    });
    t.sync("set_output_device", [](Invocation& inv) {
        auto device = inv.opt<std::string>("deviceId");
        auto state = inv.state<PlayerState>("state");
        send_player_command(*state, SetOutputDeviceCommand{std::move(device)});
        return Reply::null();
    });
    t.sync("get_current_output_device", [](Invocation& inv) {
        auto state = inv.state<PlayerState>("state");
        auto copy = state->output_device->with([](OutputDeviceState& s) { return s; });
        return Reply::value(copy);
    });
    t.sync("get_output_devices", [](Invocation& inv) -> Reply { not_available(inv); });
}

}  // namespace tavro
