#include "player/player_thread.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "base/regular_file.h"
#include "host/app.h"
#include "player/output_devices.h"
#include "player/progress.h"
#include "player/sample_tap.h"

namespace tavro {

namespace {

constexpr std::chrono::milliseconds kIdleWait{750};
// With no output open, a waiting play tries to open one again this often.
constexpr std::chrono::milliseconds kReopenInterval{1500};
// A stream that starts before the decoder has anything hands the server a buffer of silence
// first; a slow disk still gets no more than this before the track starts anyway.
constexpr std::chrono::milliseconds kFirstSamplesWait{250};
// Once a playing track's decoder holds less than this ahead, the thread looks this often
// whether it has sounded to its end; before, it sleeps until about then.
constexpr std::chrono::milliseconds kEndWatch{100};

constexpr const char* kNoAudioText = "no playable audio stream";
constexpr const char* kDecodeFailedText = "decoding failed";

// Why a file did not load: the system's reason when it cannot be opened.
std::string load_failure_text(const std::string& path) {
    OpenedFile file = open_regular_file(path);
    if (!file) return file_error_text(file.error);
    return kNoAudioText;
}

class Player {
  public:
    Player(App& app, std::shared_ptr<Poisonable<OutputDeviceState>> output_device,
           std::shared_ptr<PlaybackShared> shared)
        : app_(app), output_device_(std::move(output_device)), shared_(std::move(shared)) {}

    void start() {
        replace_output(std::nullopt);
        if (output_) queue_ = output_->stream->create_queue();
        emit_output_device_changed(app_, *output_device_, std::nullopt, active_name());
    }

    void handle(PlayCommand& c) {
        current_path_ = std::move(c.path);
        play_id_ = c.play_id;
        told_ = false;
        if (!output_) reopen_output(false);
        if (!output_) {
            playing_ = true;
            return;
        }
        new_queue();
        auto source = load_track(current_path_);
        if (!source) {
            playing_ = true;
            tell_failed(0.0, load_failure_text(current_path_));
            return;
        }
        source->wait_first_samples(kFirstSamplesWait);
        shared_->sample_rate.store(source->sample_rate());
        shared_->channels.store(source->channels());
        shared_->position_samples.store(0);
        clear_visualizer(shared_->visualizer);
        auto tapped = std::make_unique<SampleTapSource>(std::move(source), shared_);
        if (queue_) {
            queue_->set_volume(volume_);
            queue_->set_paused(false);
            queue_->append(std::move(tapped));
        }
        playing_ = true;
    }

    void handle(PauseCommand&) {
        if (queue_) queue_->set_paused(true);
        playing_ = false;
    }

    void handle(ResumeCommand&) {
        playing_ = true;
        if (!output_) reopen_output(true);
        if (queue_) queue_->set_paused(false);
    }

    void handle(SetVolumeCommand& c) {
        volume_ = c.volume;
        if (queue_) queue_->set_volume(volume_);
    }

    void handle(SeekCommand& c) {
        playing_ = c.is_playing;
        const double t = clamp_seek_time(c.time);
        clear_visualizer(shared_->visualizer);
        if (queue_) {
            const bool landed = queue_->seek(t, [&] {
                shared_->position_samples.store(
                    position_count(t, shared_->sample_rate.load(), shared_->channels.load()));
            });
            if (landed) {
                queue_->set_paused(!c.is_playing);
            } else if (!current_path_.empty() && output_) {
                rebuild_at(t, c.is_playing);
            }
        }
        JsonWriter w;
        w.begin_object().field("request_id", c.request_id).field("time", t).end_object();
        app_.emit("seek_completed", std::move(w).str());
    }

    void handle(SetOutputDeviceCommand& c) {
        selected_ = std::move(c.device_id);
        drop_queue();
        if (!output_) restart_audio_layer();
        replace_output(selected_);
        reload_track_on_new_device(output_, queue_, current_path_, volume_, playing_, shared_);
        after_reload();
        emit_output_device_changed(app_, *output_device_, selected_, active_name());
    }

    void idle() {
        if (output_ && output_->stream->lost()) {
            recover_lost_output();
            return;
        }
        if (!output_ && playing_ && !current_path_.empty() &&
            std::chrono::steady_clock::now() >= retry_at_)
            reopen_output(true);
        if (selected_) {
            return_to_selected();
            return;
        }
        auto name = default_output_device_name();
        auto active = active_name();
        if (name == active) return;
        drop_queue();
        replace_output(std::nullopt);
        reload_track_on_new_device(output_, queue_, current_path_, volume_, playing_, shared_);
        after_reload();
        emit_output_device_changed(app_, *output_device_, std::nullopt, active_name());
    }

    // Whether a playing track is being watched for its end.
    bool watching_end() const { return !told_ && playing_ && queue_ && queue_->has_source(); }

    // How long a watched track certainly plays on: what its decoder holds ready, less a
    // watch step; at least one watch step.
    std::chrono::milliseconds end_watch_wait() const {
        return std::max(kEndWatch, queue_->ready_ahead() - kEndWatch);
    }

    // Tells the page once the track has sounded to its end, or stopped on an error.
    void check_track_end() {
        if (!watching_end() || !queue_->played_out()) return;
        if (queue_->source_failed()) {
            tell_failed(playback_seconds(*shared_), kDecodeFailedText);
        } else {
            tell("playback-ended", nullptr);
        }
    }

    void stop() {
        drop_queue();
        output_.reset();
    }

    // The device runs only while a track plays: paused or with nothing loaded, the player does
    // no audio work. It stays open, so playing again starts at once.
    void follow_playing_state() {
        if (output_) output_->stream->set_running(playing_ && !current_path_.empty() && !told_);
    }

  private:
    // One end or failure per play: the page moves on from it.
    void tell(const char* event, const std::pair<double, std::string>* failure) {
        told_ = true;
        JsonWriter w;
        w.begin_object().field("path", current_path_).field("play_id", play_id_);
        if (failure) w.field("position", failure->first).field("error", failure->second);
        w.end_object();
        app_.emit(event, std::move(w).str());
    }

    void tell_failed(double position, std::string error) {
        const std::pair<double, std::string> failure{position, std::move(error)};
        tell("playback-failed", &failure);
    }

    // A track carried over to a new device plays on; one whose file went away is told.
    void after_reload() {
        if (told_ || current_path_.empty() || !queue_ || queue_->has_source()) return;
        tell_failed(playback_seconds(*shared_), load_failure_text(current_path_));
    }

    // The output died with its server: the current device is opened again, at once when the
    // server is back, else by the retries of a waiting play; the track goes on from its place.
    void recover_lost_output() {
        drop_queue();
        output_.reset();
        reopen_output(true);
        if (!output_) emit_output_device_changed(app_, *output_device_, selected_, std::nullopt);
    }

    // A chosen device that was missing when the output opened (a server that came back with
    // its sinks one by one) gets the track back once it is listed, looked for while playing.
    void return_to_selected() {
        if (!output_ || !playing_ || active_name() == selected_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now < retry_at_) return;
        retry_at_ = now + kReopenInterval;
        if (!output_device_listed(*selected_)) return;
        drop_queue();
        replace_output(selected_);
        reload_track_on_new_device(output_, queue_, current_path_, volume_, playing_, shared_);
        after_reload();
        emit_output_device_changed(app_, *output_device_, selected_, active_name());
    }

    // Opens the current device (the chosen one, else the default) with the audio layer started
    // anew, so that a server that came since is seen; with `reload`, the current track goes on
    // there from its place.
    void reopen_output(bool reload) {
        retry_at_ = std::chrono::steady_clock::now() + kReopenInterval;
        restart_audio_layer();
        replace_output(selected_);
        if (!output_) return;
        if (reload && !current_path_.empty()) {
            reload_track_on_new_device(output_, queue_, current_path_, volume_, playing_, shared_);
            after_reload();
        } else {
            queue_ = output_->stream->create_queue();
        }
        emit_output_device_changed(app_, *output_device_, selected_, active_name());
    }

    std::optional<std::string> active_name() const {
        if (!output_) return std::nullopt;
        return output_->device_name;
    }

    // The new output replaces the old one, which closes after the new one opened (or
    // before, on drivers that allow one open device).
    void replace_output(const std::optional<std::string>& name) {
        auto opened = open_output_device(name, [this] {
            drop_queue();
            output_.reset();
        });
        output_ = std::move(opened);
    }

    void drop_queue() {
        if (queue_) queue_->stop();
        queue_.reset();
    }

    void new_queue() {
        if (queue_) queue_->stop();
        auto fresh = output_->stream->create_queue();
        queue_ = std::move(fresh);
    }

    // The source refused the seek: reopen the file and skip forward to t.
    void rebuild_at(double t, bool is_playing) {
        new_queue();
        auto decoder = ffmpeg::AudioDecoder::open(current_path_);
        if (!decoder || decoder->channels() == 0 || decoder->channels() > kMaxSourceChannels) {
            if (!told_) tell_failed(playback_seconds(*shared_), load_failure_text(current_path_));
            return;
        }
        told_ = false;
        shared_->position_samples.store(
            position_count(t, decoder->sample_rate(), decoder->channels()));
        decoder->skip(t);
        auto tapped = std::make_unique<SampleTapSource>(
            std::make_unique<DecodedSource>(std::move(decoder)), shared_);
        if (!queue_) return;
        queue_->set_volume(volume_);
        queue_->set_paused(!is_playing);
        queue_->append(std::move(tapped));
    }

    App& app_;
    std::shared_ptr<Poisonable<OutputDeviceState>> output_device_;
    std::shared_ptr<PlaybackShared> shared_;
    std::string current_path_;
    std::optional<std::string> selected_;
    std::optional<ActiveOutput> output_;
    std::shared_ptr<PlaybackQueue> queue_;
    float volume_ = 1.0f;
    bool playing_ = false;
    std::optional<std::uint64_t> play_id_;
    bool told_ = false;  // the current play's end or failure has been told
    std::chrono::steady_clock::time_point retry_at_{};
};

}  // namespace

void run_player_thread(App& app, std::shared_ptr<PlayerChannel> rx,
                       std::shared_ptr<Poisonable<OutputDeviceState>> output_device,
                       std::shared_ptr<PlaybackShared> shared) {
    Player player(app, std::move(output_device), std::move(shared));
    player.start();
    player.follow_playing_state();
    // The idle step runs after 750 ms without a message; a playing track is looked at more
    // often near its end, so the end is told at once, while far from it the thread sleeps.
    using Clock = std::chrono::steady_clock;
    auto idle_due = Clock::now() + kIdleWait;
    for (;;) {
        // Rounded up: rounded down, the last millisecond before the idle step was spent in
        // waits of none, one after the other.
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(idle_due - Clock::now());
        if (player.watching_end()) wait = std::min(wait, player.end_watch_wait());
        auto message = rx->recv_timeout(std::max(wait, std::chrono::milliseconds(0)));
        if (!message) {
            if (rx->senders_gone()) break;
            if (Clock::now() >= idle_due) {
                player.idle();
                idle_due = Clock::now() + kIdleWait;
            }
        } else {
            std::visit([&](auto& m) { player.handle(m); }, *message);
            idle_due = Clock::now() + kIdleWait;
        }
        player.check_track_end();
        player.follow_playing_state();
    }
    player.stop();
    rx->close_receiver();
}

}  // namespace tavro
