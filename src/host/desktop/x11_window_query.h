#pragma once
// What the full-screen test and the top-most guard read from and ask of the X server.
#include <X11/Xlib.h>

#include <functional>

#include "platform/window_rules.h"

namespace tavro {

// _NET_ACTIVE_WINDOW on the root; None when no window manager sets it.
Window x11_active_window(Display* d);

// The active window as the full-screen rule sees it. is_own tells this program's windows
// apart. The caller traps X errors: a window may vanish between two requests.
ForegroundWindow x11_foreground_window(Display* d, const std::function<bool(Window)>& is_own);

// True for a PropertyNotify of _NET_ACTIVE_WINDOW on the root.
bool x11_is_active_window_change(Display* d, const XEvent& e);

// Asks the window manager to keep w above others (_NET_WM_STATE_ABOVE) and raises it,
// without giving it the focus.
void x11_raise_above(Display* d, Window w);

}  // namespace tavro
