#include "player/player_thread.h"

#include <chrono>
#include <optional>
#include <string>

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
        if (!output_) reopen_output(false);
        if (!output_) {
            playing_ = true;
            return;
        }
        new_queue();
        auto source = load_track(current_path_);
        if (!source) {
            playing_ = true;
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
        if (selected_) return;
        auto name = default_output_device_name();
        auto active = active_name();
        if (name == active) return;
        drop_queue();
        replace_output(std::nullopt);
        reload_track_on_new_device(output_, queue_, current_path_, volume_, playing_, shared_);
        emit_output_device_changed(app_, *output_device_, std::nullopt, active_name());
    }

    void stop() {
        drop_queue();
        output_.reset();
    }

    // The device runs only while a track plays: paused or with nothing loaded, the player does
    // no audio work. It stays open, so playing again starts at once.
    void follow_playing_state() {
        if (output_) output_->stream->set_running(playing_ && !current_path_.empty());
    }

  private:
    // The output died with its server: the current device is opened again, at once when the
    // server is back, else by the retries of a waiting play; the track goes on from its place.
    void recover_lost_output() {
        drop_queue();
        output_.reset();
        reopen_output(true);
        if (!output_) emit_output_device_changed(app_, *output_device_, selected_, std::nullopt);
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
        if (!decoder || decoder->channels() == 0 || decoder->channels() > kMaxSourceChannels)
            return;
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
    std::chrono::steady_clock::time_point retry_at_{};
};

}  // namespace

void run_player_thread(App& app, std::shared_ptr<PlayerChannel> rx,
                       std::shared_ptr<Poisonable<OutputDeviceState>> output_device,
                       std::shared_ptr<PlaybackShared> shared) {
    Player player(app, std::move(output_device), std::move(shared));
    player.start();
    player.follow_playing_state();
    for (;;) {
        auto message = rx->recv_timeout(kIdleWait);
        if (!message) {
            if (rx->senders_gone()) break;
            player.idle();
        } else {
            std::visit([&](auto& m) { player.handle(m); }, *message);
        }
        player.follow_playing_state();
    }
    player.stop();
    rx->close_receiver();
}

}  // namespace tavro
