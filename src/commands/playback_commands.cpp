// Playback commands: the player channel, the shared counters and the media controls.
#include <cstdint>

#include "commands/register.h"
#include "platform/media_controls.h"
#include "player/cover_url.h"
#include "player/output_devices.h"
#include "player/progress.h"
#include "player/spectrum.h"
#include "player/types.h"

namespace tavro {

namespace {

// Skipped when the controls are absent or their lock is poisoned; their errors are ignored.
template <class F>
void update_media_controls(PlayerState& state, F&& update) {
    try {
        state.media_controls->with([&](std::shared_ptr<MediaControls>& controls) {
            // The pointer itself may be empty, so it is tested under the lock; update then runs
            // with that lock still held and should stay short.
            if (controls) update(*controls);
        });
    } catch (const PoisonedLock&) {
    }
}

// Sends under command_tx and, still holding it, updates the media controls, so their
// updates follow the order of the messages.
template <class F>
void send_and_update(PlayerState& state, PlayerCommand cmd, F&& update) {
    // The lock order is command_tx first, then media_controls inside it. Code that needs both must
    // take them in this order, or two threads could each wait for the lock the other holds.
    state.command_tx->with([&](std::shared_ptr<PlayerChannel>& tx) {
        // A refused send throws before the controls are touched, so they never show a state that
        // the player was not told to take.
        if (!tx->send(std::move(cmd))) throw CommandError(kClosedChannelText);
        update_media_controls(state, update);
    });
}

// Builds the record before any lock is taken; both callers pass the finished value into their
// update by reference.
MediaMetadata metadata_of(std::string title, std::string artist, std::string album,
                          const std::string& cover, std::uint32_t duration) {
    MediaMetadata m{std::move(title), std::move(artist), std::move(album),
                    normalize_cover_url(cover), std::nullopt};
    // A duration of 0 stands for unknown and leaves the field empty: 215 is stored as 215, while 0
    // stays nullopt instead of showing a track of no length.
    if (duration != 0) m.duration_seconds = duration;
    return m;
}

}  // namespace

void register_playback_commands(CommandTable& t) {
    t.sync("play_audio", [](Invocation& inv) {
        auto path = inv.path_arg("path");
        auto title = inv.arg<std::string>("title");
        auto artist = inv.arg<std::string>("artist");
        auto album = inv.arg<std::string>("album");
        auto cover = inv.arg<std::string>("cover");
        auto duration = inv.arg<std::uint32_t>("duration");
        auto play_id = inv.opt<std::uint64_t>("playId");
        auto state = inv.state<PlayerState>("state");
        auto metadata =
            metadata_of(std::move(title), std::move(artist), std::move(album), cover, duration);
        // The path is moved into the message, so it must not be read after this call. Capturing
        // metadata by reference is fine because send_and_update runs the callback before it
        // returns.
        send_and_update(*state, PlayCommand{std::move(path), play_id}, [&](MediaControls& mc) {
            mc.set_metadata(metadata);
            // A newly started song is reported as playing from position 0.0, after its metadata is
            // in place.
            mc.set_status(true, 0.0);
        });
        return Reply::null();
    });
    t.sync("pause_audio", [](Invocation& inv) {
        auto state = inv.state<PlayerState>("state");
        // Pausing gives the controls no position, since this command does not know one; nullopt
        // says so, where 0.0 would claim the start of the song.
        send_and_update(*state, PauseCommand{},
                        [](MediaControls& mc) { mc.set_status(false, std::nullopt); });
        return Reply::null();
    });
    t.sync("resume_audio", [](Invocation& inv) {
        auto state = inv.state<PlayerState>("state");
        send_and_update(*state, ResumeCommand{},
                        [](MediaControls& mc) { mc.set_status(true, std::nullopt); });
        return Reply::null();
    });
    t.sync("seek_audio", [](Invocation& inv) {
        auto time = inv.arg<double>("time");
        auto is_playing = inv.arg<bool>("isPlaying");
        auto request_id = inv.arg<std::uint64_t>("requestId");
        auto state = inv.state<PlayerState>("state");
        // The player gets the time as it was sent, together with the request id; only the value
        // shown by the controls goes through clamp_seek_time.
        send_and_update(*state, SeekCommand{time, is_playing, request_id}, [&](MediaControls& mc) {
            mc.set_status(is_playing, clamp_seek_time(time));
        });
        return Reply::null();
    });
    t.sync("set_volume", [](Invocation& inv) {
        auto volume = inv.arg<float>("volume");
        auto state = inv.state<PlayerState>("state");
        // Volume is not passed to the media controls, so the plain send is enough and their lock
        // is not taken.
        send_player_command(*state, SetVolumeCommand{volume});
        return Reply::null();
    });
    t.sync("update_playback_metadata", [](Invocation& inv) {
        auto title = inv.arg<std::string>("title");
        auto artist = inv.arg<std::string>("artist");
        auto album = inv.arg<std::string>("album");
        auto cover = inv.arg<std::string>("cover");
        auto duration = inv.arg<std::uint32_t>("duration");
        auto is_playing = inv.arg<bool>("isPlaying");
        auto state = inv.state<PlayerState>("state");
        auto metadata =
            metadata_of(std::move(title), std::move(artist), std::move(album), cover, duration);
        // Nothing is sent to the player here and command_tx is not locked: this changes only what
        // the controls show. With no controls present the command still succeeds.
        update_media_controls(*state, [&](MediaControls& mc) {
            mc.set_metadata(metadata);
            if (is_playing) {
                // Playing sets the position to 0.0, while the paused branch passes none.
                mc.set_status(true, 0.0);
            } else {
                mc.set_status(false, std::nullopt);
            }
        });
        return Reply::null();
    });
    t.sync("get_playback_progress", [](Invocation& inv) {
        auto state = inv.state<PlayerState>("state");
        // Read straight from the shared state, so a frequent poll neither queues a message nor
        // waits for the command_tx lock.
        return Reply::value(playback_seconds(*state->shared));
    });
    t.sync("get_audio_visualizer_samples", [](Invocation& inv) {
        auto state = inv.state<PlayerState>("state");
        // The samples are collected first and the bands computed from that local result, using the
        // rate loaded just after it.
        auto samples = snapshot_visualizer_samples(state->shared->visualizer);
        std::uint32_t rate = state->shared->sample_rate.load();
        return Reply::value(compute_spectrum_bands(samples, rate, kSpectrumBands));
    });
    t.sync("set_output_device", [](Invocation& inv) {
        auto device = inv.opt<std::string>("deviceId");
        auto state = inv.state<PlayerState>("state");
        // An omitted deviceId travels on as an empty optional; this command gives it no meaning of
        // its own.
        send_player_command(*state, SetOutputDeviceCommand{std::move(device)});
        return Reply::null();
    });
    t.sync("get_current_output_device", [](Invocation& inv) {
        auto state = inv.state<PlayerState>("state");
        // The lambda returns by value, so the state is copied under the lock and the reply is
        // built from the copy after the lock is released.
        auto copy = state->output_device->with([](OutputDeviceState& s) { return s; });
        return Reply::value(copy);
    });
    t.sync("get_output_devices", [](Invocation&) { return Reply::value(list_output_devices()); });
}

}  // namespace tavro
