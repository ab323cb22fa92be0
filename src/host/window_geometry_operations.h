#pragma once
// The host operations on the windows' geometry, monitors and close hold, the same in both
// hosts.
#include "host/host_operations.h"
#include "host/window_geometry.h"

namespace tavro {

class App;
class VirtualWindows;

void add_window_geometry_operations(HostOperations& ops, WindowGeometryHost& windows);

// The window's own events window:moved {x, y} and window:resized {width, height}, physical.
std::string moved_payload(int x, int y);
std::string resized_payload(int width, int height);

// Headless only: sends the virtual windows' moves and resizes as those events, and adds the
// test fake monitors-set.
void send_geometry_changes(App& app, VirtualWindows& windows);
void add_monitors_fake(HostOperations& ops, VirtualWindows& windows);

}  // namespace tavro
