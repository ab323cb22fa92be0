#pragma once
// The player's shared pieces: command channel, playback counters, visualiser ring and
// output-device state.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "base/json_writer.h"
#include "base/poison.h"

namespace tavro {

struct PlayCommand {
    std::string path;
    // The caller's number for this play, echoed in the track's end or failure event.
    std::optional<std::uint64_t> play_id;
};
struct PauseCommand {};
struct ResumeCommand {};
struct SeekCommand {
    double time = 0;
    bool is_playing = false;
    std::uint64_t request_id = 0;
};
struct SetVolumeCommand {
    float volume = 1.0f;
};
struct SetOutputDeviceCommand {
    std::optional<std::string> device_id;
};
using PlayerCommand = std::variant<PlayCommand, PauseCommand, ResumeCommand, SeekCommand,
                                   SetVolumeCommand, SetOutputDeviceCommand>;

// An unbounded FIFO channel with one receiving end.
class PlayerChannel {
  public:
    // False once the receiving end is gone.
    bool send(PlayerCommand cmd);
    // Waits up to `timeout`; none on timeout.
    std::optional<PlayerCommand> recv_timeout(std::chrono::milliseconds timeout);
    void close_receiver();
    // The sending side is done: the receiver leaves its loop at its next wait.
    void close_sender();
    bool senders_gone();

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<PlayerCommand> queue_;
    bool receiver_closed_ = false;
    bool sender_closed_ = false;
};

inline constexpr size_t kVisualizerSize = 2048;

struct VisualizerBuffer {
    std::array<std::atomic<float>, kVisualizerSize> samples{};
    std::atomic<std::uint64_t> write_pos{0};
};

struct PlaybackShared {
    std::atomic<std::uint64_t> position_samples{0};
    std::atomic<std::uint32_t> sample_rate{44100};
    std::atomic<std::uint32_t> channels{2};
    VisualizerBuffer visualizer;
};

struct OutputDeviceState {
    std::optional<std::string> selected_device_id;
    std::optional<std::string> active_device_name;
    bool follows_system_default = false;

    void write_json(JsonWriter& w) const {
        w.begin_object()
            .field("selected_device_id", selected_device_id)
            .field("active_device_name", active_device_name)
            .field("follows_system_default", follows_system_default)
            .end_object();
    }
};

class MediaControls;  // the system media controls (MPRIS on Linux)

struct PlayerState {
    std::shared_ptr<PlaybackShared> shared;
    std::shared_ptr<Poisonable<std::shared_ptr<MediaControls>>> media_controls;
    std::shared_ptr<Poisonable<std::shared_ptr<PlayerChannel>>> command_tx;
    std::shared_ptr<Poisonable<OutputDeviceState>> output_device;
};

// Sends under command_tx's lock; throws "sending on a closed channel" when the player is gone.
void send_player_command(PlayerState& state, PlayerCommand cmd);

inline constexpr const char* kClosedChannelText = "sending on a closed channel";

}  // namespace tavro
