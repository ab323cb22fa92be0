#pragma once
// How the desktop tells our windows apart: their class and their icon.
#include "host/window_icon.h"

namespace tavro {

// After GTK is up and before the first window: every window's WM_CLASS (name and class)
// becomes the identifier, which the desktop entry names as StartupWMClass, so docks group
// the windows with the launcher.
void set_window_class(const char* identifier);

// The icon that every window carries (_NET_WM_ICON).
void set_default_window_icon(const WindowIcon& icon);

}  // namespace tavro
