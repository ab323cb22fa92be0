// The X11 reads behind the full-screen test and the guard, against a real server: this
// program plays the other client and, with no window manager, sets _NET_ACTIVE_WINDOW itself.
// GoogleTest comes before Xlib, whose None and Bool macros would break it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "host/desktop/x11_window_query.h"

namespace tavro {
namespace {

// Exercises the X11 helpers on real windows, over a connection that the fixture opens for each
// test. A test creates a window, writes properties on it and names it active on the root;
// fullscreen() then passes what x11_foreground_window finds to foreground_is_fullscreen. Tests
// about events open a second connection as watcher, which must select its events before the first
// connection acts. This handler drops X errors because Xlib's default one ends the process, and a
// query on a destroyed window raises such an error.
int ignore_errors(Display*, XErrorEvent*) {
    return 0;
}

class X11Test : public ::testing::Test {
  protected:
    void SetUp() override {
        // A server that was just started may take a moment to accept connections.
        for (int i = 0; i < 40 && !d_ && getenv("DISPLAY"); ++i) {
            d_ = XOpenDisplay(nullptr);
            if (!d_) usleep(50000);
        }
        if (!d_) GTEST_SKIP() << "no X display";
        XSetErrorHandler(&ignore_errors);
        root_ = DefaultRootWindow(d_);
        width_ = DisplayWidth(d_, DefaultScreen(d_));
        height_ = DisplayHeight(d_, DefaultScreen(d_));
    }
    void TearDown() override {
        // GoogleTest calls TearDown after a skip in SetUp too, when there is no connection to
        // close.
        if (d_) XCloseDisplay(d_);
    }
    // False makes the server create a missing atom, which matters where no window manager has
    // interned these names.
    Atom atom(const char* n) { return XInternAtom(d_, n, False); }
    Window make_window(int x, int y, int w, int h, const char* cls = "Other", bool map = true) {
        XSetWindowAttributes a{};
        // Override-redirect keeps a window manager from moving or resizing the window, so the
        // geometry under test stays exact.
        a.override_redirect = True;
        Window win = XCreateWindow(d_, root_, x, y, unsigned(w), unsigned(h), 0, CopyFromParent,
                                   InputOutput, CopyFromParent, CWOverrideRedirect, &a);
        // XClassHint takes non-const char pointers, hence the writable copies.
        std::string name = "other", klass = cls;
        XClassHint hint{name.data(), klass.data()};
        XSetClassHint(d_, win, &hint);
        if (map) XMapWindow(d_, win);
        XSync(d_, False);
        return win;
    }
    void set_atoms(Window w, const char* prop, std::vector<Atom> values) {
        // Xlib expects format 32 data as an array of long, even where long has 64 bits.
        std::vector<long> v(values.begin(), values.end());
        XChangeProperty(d_, w, atom(prop), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(v.data()), int(v.size()));
    }
    void set_active(Window w) {
        long v = long(w);
        XChangeProperty(d_, root_, atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&v), 1);
        XSync(d_, False);
    }
    bool fullscreen(std::function<bool(Window)> is_own = {}) {
        XSync(d_, False);
        return foreground_is_fullscreen(x11_foreground_window(d_, is_own));
    }

    Display* d_ = nullptr;
    Window root_ = None;
    int width_ = 0, height_ = 0;
};

TEST_F(X11Test, ActiveWindowCoveringItsMonitorWithinTwoPixelsIsFullScreen) {
    struct Case {
        const char* what;
        // A positive dw or dh shrinks the window and a negative one enlarges it. On a 1920 pixel
        // wide screen, x = -4 with dw = -8 spans -4 to 1924: it covers the screen, yet is 4 pixels
        // off at both sides and so is refused.
        int x, y, dw, dh;  // offsets and size shortfall against the screen
        const char* cls;
        bool expected;
    } cases[] = {
        {"exact cover", 0, 0, 0, 0, "Other", true},
        {"2 px off on left and width", 2, 0, 2, 0, "Other", true},
        {"2 px off on top and height", 0, 2, 0, 2, "Other", true},
        {"3 px short in width", 0, 0, 3, 0, "Other", false},
        {"3 px short in height", 0, 0, 0, 3, "Other", false},
        {"frame past every edge", -4, -4, -8, -8, "Other", false},
        {"desktop shell class", 0, 0, 0, 0, "Progman", false},
        {"file manager class", 0, 0, 0, 0, "CabinetWClass", false},
        {"class in another case", 0, 0, 0, 0, "progman", true},
    };
    for (const auto& c : cases) {
        Window w = make_window(c.x, c.y, width_ - c.dw, height_ - c.dh, c.cls);
        set_active(w);
        EXPECT_EQ(fullscreen(), c.expected) << c.what;
        XDestroyWindow(d_, w);
    }
}

TEST_F(X11Test, HiddenOwnDockUnmappedOrMissingWindowsAreNotFullScreen) {
    Window w = make_window(0, 0, width_, height_);
    set_active(w);
    // Proves the starting point, so that each refusal below comes from the one change made just
    // before it. Each property is deleted again before the next is tried.
    ASSERT_TRUE(fullscreen());
    EXPECT_FALSE(fullscreen([w](Window id) { return id == w; })) << "this program's window";

    set_atoms(w, "_NET_WM_STATE", {atom("_NET_WM_STATE_HIDDEN")});
    EXPECT_FALSE(fullscreen()) << "minimised";
    XDeleteProperty(d_, w, atom("_NET_WM_STATE"));

    set_atoms(w, "_NET_WM_WINDOW_TYPE", {atom("_NET_WM_WINDOW_TYPE_DOCK")});
    EXPECT_FALSE(fullscreen()) << "a panel";
    XDeleteProperty(d_, w, atom("_NET_WM_WINDOW_TYPE"));

    long pid = long(getpid());
    XChangeProperty(d_, w, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    // No is_own callback is passed here, so the process id property alone must rule the window
    // out.
    EXPECT_FALSE(fullscreen()) << "a window of this process";
    XDeleteProperty(d_, w, atom("_NET_WM_PID"));
    ASSERT_TRUE(fullscreen());

    XUnmapWindow(d_, w);
    EXPECT_FALSE(fullscreen()) << "unmapped";
    XDestroyWindow(d_, w);
    // The root property still holds the destroyed window's id, so the query meets a stale window
    // rather than an absent one.
    EXPECT_FALSE(fullscreen()) << "destroyed";
    XDeleteProperty(d_, root_, atom("_NET_ACTIVE_WINDOW"));
    EXPECT_FALSE(fullscreen()) << "no active window";
}

TEST_F(X11Test, OnlyActiveWindowChangesOnTheRootWakeTheGuard) {
    Display* watcher = XOpenDisplay(nullptr);
    ASSERT_NE(watcher, nullptr);
    XSelectInput(watcher, DefaultRootWindow(watcher), PropertyChangeMask);
    // Makes sure the server has the event mask before the other connection changes anything;
    // earlier changes would not be reported.
    XSync(watcher, False);
    Window w = make_window(0, 0, 10, 10);
    set_active(w);
    long v = 1;
    XChangeProperty(d_, root_, atom("_TAVRO_OTHER"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&v), 1);
    XSync(d_, False);
    // The first sync gets the changes carried out, and this one brings their events into the
    // watcher's queue, so XPending sees both.
    XSync(watcher, False);
    std::vector<bool> seen;
    while (XPending(watcher)) {
        XEvent e;
        XNextEvent(watcher, &e);
        if (e.type == PropertyNotify) seen.push_back(x11_is_active_window_change(watcher, e));
    }
    // One entry per root property change, in order: true for _NET_ACTIVE_WINDOW, false for
    // _TAVRO_OTHER.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    XCloseDisplay(watcher);
    XDestroyWindow(d_, w);
}

TEST_F(X11Test, RaiseAboveAsksForTheAboveStateAndRaisesTheWindow) {
    Display* watcher = XOpenDisplay(nullptr);
    ASSERT_NE(watcher, nullptr);
    Window a = make_window(0, 0, 50, 50);
    // Created later, b starts above a, so a reaches the top only if it is really raised.
    Window b = make_window(10, 10, 50, 50);
    XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureNotifyMask);
    XSync(watcher, False);
    x11_raise_above(d_, a);
    XSync(d_, False);

    Window r, parent, *children = nullptr;
    unsigned n = 0;
    // XQueryTree lists children from bottom to top, so the last one is topmost. The list belongs
    // to the caller and is freed once copied.
    ASSERT_TRUE(XQueryTree(d_, root_, &r, &parent, &children, &n));
    std::vector<Window> order(children, children + n);
    XFree(children);
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order.back(), a) << "raised to the top of the stack";

    XSync(watcher, False);
    bool asked = false;
    while (XPending(watcher)) {
        XEvent e;
        XNextEvent(watcher, &e);
        if (e.type == ClientMessage && e.xclient.window == a &&
            e.xclient.message_type == XInternAtom(watcher, "_NET_WM_STATE", False)) {
            // In a _NET_WM_STATE message the first value is the action, where 1 means add, and the
            // second is the state atom. Atoms are shared across the server, so the watcher's
            // lookups match those sent by the other connection.
            asked = e.xclient.data.l[0] == 1 &&
                    Atom(e.xclient.data.l[1]) == XInternAtom(watcher, "_NET_WM_STATE_ABOVE", False);
        }
    }
    EXPECT_TRUE(asked);
    XCloseDisplay(watcher);
    XDestroyWindow(d_, a);
    XDestroyWindow(d_, b);
}

}  // namespace
}  // namespace tavro
