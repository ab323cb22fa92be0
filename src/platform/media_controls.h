#pragma once
// The system media controls: MPRIS 2 on the session bus, served from a GLib main context
// thread of their own (the headless host runs no GLib loop).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tavro {

enum class MediaKey { Play, Pause, PlayPause, Next, Previous, Other };

// The window event for a media key: PlayPause pauses when the status last set was playing.
std::optional<std::string> media_key_event(MediaKey key, bool last_status_playing);

struct MediaMetadata {
    std::string title;
    std::string artist;
    std::string album;
    std::optional<std::string> cover_url;
    std::optional<std::uint32_t> duration_seconds;
};

class MediaControlsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class MediaControls {
  public:
    // Owns org.mpris.MediaPlayer2.<bus_name>; desktop_entry: the desktop entry's name without
    // ".desktop". Throws MediaControlsError with the debug text.
    static std::shared_ptr<MediaControls> create(const std::string& display_name,
                                                 const std::string& bus_name,
                                                 const std::string& desktop_entry);
    ~MediaControls();
    MediaControls(const MediaControls&) = delete;
    MediaControls& operator=(const MediaControls&) = delete;

    // The handler runs on the controls' own thread, once per button.
    void attach(std::function<void(MediaKey)> handler);
    void set_metadata(const MediaMetadata& metadata);
    void set_status(bool playing, std::optional<double> position_seconds);
    bool last_status_playing();

    struct Impl;

  private:
    explicit MediaControls(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tavro
