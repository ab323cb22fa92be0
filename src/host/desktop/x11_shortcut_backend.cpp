/*
 * Grabs accelerators as keys on the root window and turns the key events that come back into
 * presses and releases for the shortcut register. An accelerator is resolved to a keycode and
 * modifier mask, and that pair is the key of grabs_ for grabbing, releasing and looking up events
 * alike. Grabs are made once per lock-key combination but stored once, so the filter strips the
 * lock bits before its lookup.
 */
#include "host/desktop/x11_shortcut_backend.h"

namespace tavro {

namespace {

// Caps Lock and Num Lock must not stop a shortcut: each grab is repeated under them.
constexpr unsigned kIgnored[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// Masks an event's state down to what x_modifiers can produce. Control with Caps Lock on arrives
// as 4 | 2 = 6 and becomes 4, the mask stored in grabs_; pointer button bits go the same way.
constexpr unsigned kRelevant = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

unsigned x_modifiers(unsigned m) {
    unsigned x = 0;
    if (m & mod_shift) x |= ShiftMask;
    if (m & mod_control) x |= ControlMask;
    if (m & mod_alt) x |= Mod1Mask;
    if (m & mod_super) x |= Mod4Mask;
    return x;
}

}  // namespace

X11ShortcutBackend::X11ShortcutBackend(Display* display)
    : display_(display), root_(DefaultRootWindow(display)) {
    gdk_window_add_filter(nullptr, &X11ShortcutBackend::filter, this);
}

// Unregisters the same function and data pair that the constructor added, so no event reaches a
// destroyed object.
X11ShortcutBackend::~X11ShortcutBackend() {
    gdk_window_remove_filter(nullptr, &X11ShortcutBackend::filter, this);
}

// Empty when X does not know the key's name, or when no key of the current keyboard produces it
// (keycode 0).
std::optional<std::pair<KeyCode, unsigned>> X11ShortcutBackend::resolve(
    const Accelerator& a) const {
    KeySym sym = XStringToKeysym(a.key.c_str());
    if (sym == NoSymbol) return std::nullopt;
    KeyCode code = XKeysymToKeycode(display_, sym);
    if (code == 0) return std::nullopt;
    return std::make_pair(code, x_modifiers(a.modifiers));
}

bool X11ShortcutBackend::grab(const Accelerator& a) {
    auto key = resolve(a);
    // Two accelerators that resolve to the same keycode and modifiers count as duplicates, even if
    // their key names differ.
    if (!key || grabs_.count(*key)) return false;
    GdkDisplay* gdk = gdk_x11_lookup_xdisplay(display_);
    // Another client's grab answers BadAccess, reported asynchronously: trap and sync.
    gdk_x11_display_error_trap_push(gdk);
    for (unsigned extra : kIgnored) {
        // With owner_events False the events are reported against the root window, which the
        // filter tests for. The async modes keep the keyboard and pointer from freezing while the
        // grab is active.
        XGrabKey(display_, key->first, key->second | extra, root_, False, GrabModeAsync,
                 GrabModeAsync);
    }
    // Popping the trap waits for the server's answers to all four requests. If even one failed,
    // all four are released, so a shortcut never works under some lock states only.
    if (gdk_x11_display_error_trap_pop(gdk) != 0) {
        gdk_x11_display_error_trap_push(gdk);
        for (unsigned extra : kIgnored)
            XUngrabKey(display_, key->first, key->second | extra, root_);
        gdk_x11_display_error_trap_pop_ignored(gdk);
        return false;
    }
    grabs_[*key] = a;
    return true;
}

// An accelerator that was not grabbed ends here without any X request, so releasing it twice does
// no harm.
void X11ShortcutBackend::ungrab(const Accelerator& a) {
    auto key = resolve(a);
    if (!key || !grabs_.erase(*key)) return;
    GdkDisplay* gdk = gdk_x11_lookup_xdisplay(display_);
    gdk_x11_display_error_trap_push(gdk);
    for (unsigned extra : kIgnored) XUngrabKey(display_, key->first, key->second | extra, root_);
    gdk_x11_display_error_trap_pop_ignored(gdk);
}

GdkFilterReturn X11ShortcutBackend::filter(GdkXEvent* xev, GdkEvent*, gpointer self_ptr) {
    auto* self = static_cast<X11ShortcutBackend*>(self_ptr);
    auto* e = static_cast<XEvent*>(xev);
    if ((e->type != KeyPress && e->type != KeyRelease) || e->xkey.window != self->root_)
        return GDK_FILTER_CONTINUE;
    // The lookup uses the stripped state, so one entry answers for all four grabs of a shortcut.
    auto it = self->grabs_.find({static_cast<KeyCode>(e->xkey.keycode), e->xkey.state & kRelevant});
    if (it == self->grabs_.end()) return GDK_FILTER_CONTINUE;
    if (auto shortcuts = self->shortcuts_.lock()) {
        shortcuts->key_event(it->second,
                             e->type == KeyPress ? KeyState::pressed : KeyState::released);
    }
    // A grabbed key is consumed even when the register is already gone, so GDK does not pass it on
    // to a widget.
    return GDK_FILTER_REMOVE;
}

}  // namespace tavro
