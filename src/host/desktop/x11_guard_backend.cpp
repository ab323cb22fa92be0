/*
 * Watches the root window for changes of the active window and reports them to the guard, and
 * raises a window when the guard asks for it. The guard's calls only set a flag or post work to
 * the main thread, where the X requests are made and the filter runs. Posted work captures this
 * object, which must therefore still exist when it runs.
 */
#include "host/desktop/x11_guard_backend.h"

#include "host/desktop/x11_window_query.h"

namespace tavro {

// A null window makes the filter see the events of all windows, the root's included.
X11GuardBackend::X11GuardBackend(GdkDisplay* display, PostMain post_main)
    : display_(display), post_main_(std::move(post_main)) {
    gdk_window_add_filter(nullptr, &X11GuardBackend::filter, this);
}

// GDK finds the filter by function and data together, so both must match the constructor's.
X11GuardBackend::~X11GuardBackend() {
    gdk_window_remove_filter(nullptr, &X11GuardBackend::filter, this);
}

bool X11GuardBackend::subscribe(GuardEvent kind) {
    if (kind != GuardEvent::foreground) return false;
    set_watching(true);
    return true;
}

void X11GuardBackend::unsubscribe(GuardEvent kind) {
    if (kind == GuardEvent::foreground) set_watching(false);
}

void X11GuardBackend::set_watching(bool on) {
    // Atomic, because the guard's thread writes it while the filter reads it on the main thread.
    watching_ = on;
    if (!on) return;
    // The root's property changes are selected once and kept: GDK selects other events on
    // the root itself, and the flag alone decides whether a change reaches the guard.
    post_main_([this] {
        GdkWindow* root = gdk_get_default_root_window();
        // Setting events replaces the whole mask, so the present one is read and kept; without it
        // GDK would lose its own root events.
        gdk_window_set_events(root,
                              GdkEventMask(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
    });
}

void X11GuardBackend::reassert(WindowHandle w) {
    post_main_([this, w] {
        // The window belongs to another moment and may be gone by now; an untrapped X error would
        // end the program.
        gdk_x11_display_error_trap_push(display_);
        x11_raise_above(GDK_DISPLAY_XDISPLAY(display_), Window(w));
        gdk_x11_display_error_trap_pop_ignored(display_);
    });
}

// Returns GDK_FILTER_CONTINUE on every path, so that GDK still handles the property change itself.
GdkFilterReturn X11GuardBackend::filter(GdkXEvent* xev, GdkEvent*, gpointer self_ptr) {
    auto* self = static_cast<X11GuardBackend*>(self_ptr);
    auto* e = static_cast<XEvent*>(xev);
    Display* d = GDK_DISPLAY_XDISPLAY(self->display_);
    if (!self->watching_ || !x11_is_active_window_change(d, *e)) return GDK_FILTER_CONTINUE;
    auto guard = self->guard_.lock();
    if (!guard) return GDK_FILTER_CONTINUE;
    gdk_x11_display_error_trap_push(self->display_);
    Window active = x11_active_window(d);
    gdk_x11_display_error_trap_pop_ignored(self->display_);
    // The program's own windows never re-assert the guarded one.
    if (active != None && gdk_x11_window_lookup_for_display(self->display_, active))
        return GDK_FILTER_CONTINUE;
    // With no active window, None skips the lookup above and is still posted, as handle 0.
    guard->post_event(GuardEvent::foreground, WindowHandle(active));
    return GDK_FILTER_CONTINUE;
}

}  // namespace tavro
