#pragma once
#include <memory>

#include "player/types.h"

namespace tavro {

class App;

// The one thread that owns the audio output; returns when the channel is closed.
void run_player_thread(App& app, std::shared_ptr<PlayerChannel> rx,
                       std::shared_ptr<Poisonable<OutputDeviceState>> output_device,
                       std::shared_ptr<PlaybackShared> shared);

}  // namespace tavro
