#pragma once
// The headless host's window operations of the page's title bar and window material:
// maximise, always on top, background colour, effects, shadow and dragging, kept in the
// virtual windows' state.
#include "host/host_operations.h"

namespace tavro {

class VirtualWindows;

void add_window_look_operations(HostOperations& ops, VirtualWindows& windows);

// Sends "window:focus-changed" (true or false) to every window whose focus changes.
void send_focus_changes(App& app, VirtualWindows& windows);

}  // namespace tavro
