#pragma once
// The desktop host: GTK 3 windows holding WebKitGTK views of the embedded front end.
#include <functional>

#include "host/host_handlers.h"

namespace tavro {

class App;

// Creates the configured windows, runs setup at the start of the GTK loop and serves until
// an exit request; returns the exit code.
int run_desktop_host(App& app, HostHandlers handlers, const std::function<void()>& setup);

}  // namespace tavro
