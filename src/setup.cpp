#include "setup.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "database/database.h"
#include "host/app.h"
#include "host/open_paths.h"
#include "music/covers.h"
#include "music/covers_prune.h"
#include "music/files/journaled_move.h"
#include "platform/media_controls.h"
#include "player/player_thread.h"
#include "player/types.h"
#include "shell_setup.h"

namespace tavro {

void setup_app(App& app) {
    // 1. The pending-open-paths queue.
    app.state().manage(std::make_shared<PendingOpenPaths>());

    // 2. The database; a failure ends start-up.
    const auto data_dir = app.data_dir();
    std::shared_ptr<DbState> db;
    try {
        db = init_database(data_dir);
    } catch (const std::exception& e) {
        throw std::runtime_error("the library database in the data folder " + data_dir.string() +
                                 " cannot be opened: " + e.what());
    }
    // Moves cut short by the last exit are finished or undone before any command can run.
    settle_move_journal(*db);
    app.state().manage(db);

    // 3-10. The player's channel, counters, media controls, output-device state and thread.
    auto channel = std::make_shared<PlayerChannel>();
    auto shared = std::make_shared<PlaybackShared>();
    auto media = std::make_shared<Poisonable<std::shared_ptr<MediaControls>>>();
    try {
        auto controls =
            MediaControls::create("Velmora Music", "velmora_music", app.config().identifier);
        controls->attach([&app, weak = std::weak_ptr<MediaControls>(controls)](MediaKey key) {
            auto c = weak.lock();
            if (!c) return;
            if (auto event = media_key_event(key, c->last_status_playing())) app.emit(*event);
        });
        media->with([&](std::shared_ptr<MediaControls>& slot) { slot = controls; });
    } catch (const MediaControlsError& e) {
        std::printf("Failed to initialize media controls: %s\n", e.what());
        std::fflush(stdout);
    }
    auto output = std::make_shared<Poisonable<OutputDeviceState>>();
    std::thread(run_player_thread, std::ref(app), channel, output, shared).detach();
    auto player = std::make_shared<PlayerState>();
    player->shared = shared;
    player->media_controls = media;
    player->command_tx = std::make_shared<Poisonable<std::shared_ptr<PlayerChannel>>>(channel);
    player->output_device = output;
    app.state().manage(player);

    // 11-12. The cover semaphores.
    app.state().manage(std::make_shared<ThumbnailSemaphore>());
    app.state().manage(std::make_shared<CoverSemaphore>());

    // 13. The cover-cache prune pass, on its own thread.
    start_cover_cache_pruner(app);

    // 14. The launch paths.
    const auto& args = app.args();
    std::vector<std::string> launch(args.begin() + (args.empty() ? 0 : 1), args.end());
    push_pending_open_paths(app, collect_open_paths(launch, current_executable_path()));

    // 15. The mini-boundary on the main window.
    install_main_window_boundary(app);

    // 16. The tray.
    build_tray(app);
}

}  // namespace tavro
