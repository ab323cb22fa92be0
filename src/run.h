#pragma once
#include <functional>

#include "host/embedded_files.h"
#include "host/host_handlers.h"

namespace tavro {

// The program entry: builds the configuration, picks the host, runs setup and the loop.
class App;
// Runs the desktop host (when the build has one): windows, setup at loop start, exit code.
using DesktopRunner = std::function<int(App&, HostHandlers, const std::function<void()>& setup)>;

// The program entry: builds the configuration, picks the host, runs setup and the loop.
// The desktop host runs when a display is set and --headless is not given.
int run(int argc, char** argv, const EmbeddedFile* files, DesktopRunner desktop = nullptr);

}  // namespace tavro
