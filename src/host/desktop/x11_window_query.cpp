/*
 * Answers questions about the active window from X properties and geometry, and asks the window
 * manager to keep a window above others. x11_foreground_window gathers the whole picture: it finds
 * the active window, then its state, owner, class, frame and monitor. The windows mostly belong to
 * other clients and can vanish between two requests. No error trap is set here; X11GuardBackend
 * puts one round its x11_active_window and x11_raise_above calls.
 */
#include "host/desktop/x11_window_query.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <unistd.h>
#include <algorithm>
#include <climits>
#include <cstring>

#include "support/x11/xlib.h"

namespace tavro {

namespace {

// The window that holds w directly under the root: the manager's frame, or w itself.
Window toplevel_of(Display* d, Window w) {
    Window root = DefaultRootWindow(d);
    // Climbs one parent per pass, each a round trip to the server. The bound guarantees an end,
    // and deeper nesting gives None.
    for (int depth = 0; depth < 64; ++depth) {
        Window r = None, parent = None, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &r, &parent, &children, &n)) return None;
        // XQueryTree allocates the child list on each pass, and the caller has to free it even
        // though only the parent is used.
        x11::XPtr<Window> owned(children);
        // The parent is None only when w is a root window itself.
        if (parent == root || parent == None) return w;
        w = parent;
    }
    return None;
}

// Attributes are relative to the parent, so they are screen positions only for a direct child of
// the root; hence the climb first. Width and height leave out the border: at x = 10, a width of
// 100 and a border of 2 put the right edge at 114.
std::optional<Rect> frame_rect(Display* d, Window w) {
    Window top = toplevel_of(d, w);
    if (top == None) return std::nullopt;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, top, &a)) return std::nullopt;
    const int outer = 2 * a.border_width;
    return Rect{a.x, a.y, a.x + a.width + outer, a.y + a.height + outer};
}

// The shared area in pixels. Spans of 0 to 100 and 60 to 200 share 40; spans that only touch, or
// lie apart, give 0 instead of a negative product.
long overlap(const Rect& a, const Rect& b) {
    long w = std::min(a.right, b.right) - std::max(a.left, b.left);
    long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// The squared distance between the centres, which is enough for comparing and needs no root.
long distance(const Rect& a, const Rect& b) {
    long dx = (a.left + a.right) / 2 - (b.left + b.right) / 2;
    long dy = (a.top + a.bottom) / 2 - (b.top + b.bottom) / 2;
    return dx * dx + dy * dy;
}

// The monitor that holds most of the window, else the nearest; the screen without RandR.
Rect monitor_for(Display* d, const Rect& window) {
    Window root = DefaultRootWindow(d);
    int n = 0;
    XRRMonitorInfo* raw = nullptr;
    int event_base = 0, error_base = 0;
    // True asks for active monitors only. If the extension is missing, raw stays null, the loop
    // does not run and the screen's size is used.
    if (XRRQueryExtension(d, &event_base, &error_base)) raw = XRRGetMonitors(d, root, True, &n);
    std::unique_ptr<XRRMonitorInfo, decltype(&XRRFreeMonitors)> monitors(raw, &XRRFreeMonitors);
    std::optional<Rect> best;
    // Starting at -1 lets the first monitor win even with no overlap. A window spanning x 1000 to
    // 1400 over monitors 0 to 1280 and 1280 to 2560 shares 280 against 120 columns and gets the
    // first. Off all monitors each overlap is 0, and the distance decides.
    long best_overlap = -1, best_distance = LONG_MAX;
    for (int i = 0; raw && i < n; ++i) {
        Rect m{raw[i].x, raw[i].y, raw[i].x + raw[i].width, raw[i].y + raw[i].height};
        long o = overlap(window, m), dist = distance(window, m);
        if (o > best_overlap || (o == best_overlap && dist < best_distance)) {
            best = m;
            best_overlap = o;
            best_distance = dist;
        }
    }
    if (best) return *best;
    int screen = DefaultScreen(d);
    return Rect{0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)};
}

// A window without the property has none of the states. The property is a list of atoms, so
// several states can hold at once.
bool has_state(Display* d, Window w, const char* state) {
    auto states = x11::read_cardinals(d, w, x11::atom(d, "_NET_WM_STATE"), XA_ATOM);
    if (!states) return false;
    Atom wanted = x11::atom(d, state);
    return std::find(states->begin(), states->end(), wanted) != states->end();
}

bool iconic(Display* d, Window w) {
    Atom wm_state = x11::atom(d, "WM_STATE");
    // WM_STATE is both the name and the type of this property, so the atom is passed twice; its
    // first element is the state.
    auto s = x11::read_cardinals(d, w, wm_state, wm_state);
    return s && !s->empty() && (*s)[0] == IconicState;
}

// A window may list several types in order of preference; one match anywhere in the list is
// enough.
bool desktop_or_dock(Display* d, Window w) {
    auto types = x11::read_cardinals(d, w, x11::atom(d, "_NET_WM_WINDOW_TYPE"), XA_ATOM);
    if (!types) return false;
    Atom desktop = x11::atom(d, "_NET_WM_WINDOW_TYPE_DESKTOP");
    Atom dock = x11::atom(d, "_NET_WM_WINDOW_TYPE_DOCK");
    for (auto t : *types) {
        if (t == desktop || t == dock) return true;
    }
    return false;
}

std::optional<std::string> class_of(Display* d, Window w) {
    XClassHint hint{nullptr, nullptr};
    if (!XGetClassHint(d, w, &hint)) return std::nullopt;
    // XGetClassHint allocates both strings, so the name is held as well, just to be freed, though
    // only the class is returned.
    x11::XPtr<char> name(hint.res_name), cls(hint.res_class);
    if (!cls) return std::nullopt;
    return std::string(cls.get());
}

}  // namespace

// A missing property, an empty one and a stored 0 all come out as None.
Window x11_active_window(Display* d) {
    auto v =
        x11::read_cardinals(d, DefaultRootWindow(d), x11::atom(d, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
    return v && !v->empty() ? Window((*v)[0]) : None;
}

ForegroundWindow x11_foreground_window(Display* d, const std::function<bool(Window)>& is_own) {
    ForegroundWindow f;
    Window w = x11_active_window(d);
    if (w == None) return f;
    XWindowAttributes a;
    // Fails if the window vanished since it was read; the result then keeps its defaults, just as
    // when no window is active.
    if (!XGetWindowAttributes(d, w, &a)) return f;
    f.exists = true;
    f.visible = a.map_state == IsViewable;
    // Either sign is enough: the hidden state that the manager lists, or the older iconic state.
    f.minimized = has_state(d, w, "_NET_WM_STATE_HIDDEN") || iconic(d, w);
    auto pid = x11::read_cardinals(d, w, x11::atom(d, "_NET_WM_PID"), XA_CARDINAL);
    // The process id is a property that a window may lack, so is_own can also claim the window; an
    // empty function is skipped.
    f.own_process = (pid && !pid->empty() && (*pid)[0] == static_cast<unsigned long>(getpid())) ||
                    (is_own && is_own(w));
    f.window_class = class_of(d, w);
    f.desktop_or_dock = desktop_or_dock(d, w);
    f.rect = frame_rect(d, w);
    // The monitor is chosen by the frame's rectangle, so it stays at its default when that could
    // not be read.
    if (f.rect) f.monitor = monitor_for(d, *f.rect);
    return f;
}

// The event type is tested first, as xproperty is valid only for PropertyNotify.
bool x11_is_active_window_change(Display* d, const XEvent& e) {
    return e.type == PropertyNotify && e.xproperty.window == DefaultRootWindow(d) &&
           e.xproperty.atom == x11::atom(d, "_NET_ACTIVE_WINDOW");
}

void x11_raise_above(Display* d, Window w) {
    constexpr long kAdd = 1;
    constexpr long kSourceApplication = 1;
    XEvent e;
    // Zeroing also leaves data.l[2] at 0, which tells the manager that there is no second state to
    // change.
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = x11::atom(d, "_NET_WM_STATE");
    e.xclient.format = 32;
    e.xclient.data.l[0] = kAdd;
    e.xclient.data.l[1] = long(x11::atom(d, "_NET_WM_STATE_ABOVE"));
    e.xclient.data.l[3] = kSourceApplication;
    // The state of a mapped window is the manager's to change, so it is requested by a message to
    // the root. The two substructure masks are what a window manager listens for there.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
    // The state puts the window in the upper layer, and the raise asks for the top place within
    // it.
    XRaiseWindow(d, w);
    // No reply is awaited, so without the flush both requests could sit in Xlib's buffer.
    XFlush(d);
}

}  // namespace tavro
