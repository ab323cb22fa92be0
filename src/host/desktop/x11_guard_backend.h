#pragma once
// The top-most guard on X11: the foreground watch is PropertyNotify of _NET_ACTIVE_WINDOW
// on the root, read through a GDK filter on the main thread. X11 reports no focus or menu
// events of other clients, so those subscriptions fail and stay unwatched.
#include <gdk/gdkx.h>

#include <atomic>
#include <functional>
#include <memory>

#include "platform/topmost_guard.h"

namespace tavro {

class X11GuardBackend : public GuardBackend {
  public:
    using PostMain = std::function<void(std::function<void()>)>;
    // Built on the main thread; the guard is attached once it exists.
    X11GuardBackend(GdkDisplay* display, PostMain post_main);
    ~X11GuardBackend() override;
    void attach(std::weak_ptr<TopmostGuard> guard) { guard_ = std::move(guard); }

    // Guard thread: X requests are handed to the main thread, which owns the connection.
    bool subscribe(GuardEvent kind) override;
    void unsubscribe(GuardEvent kind) override;
    bool exists(WindowHandle) override { return true; }
    WindowHandle root_of(WindowHandle w) override { return w; }
    std::optional<std::string> window_class(WindowHandle) override { return std::nullopt; }
    void reassert(WindowHandle w) override;

  private:
    static GdkFilterReturn filter(GdkXEvent* xev, GdkEvent*, gpointer self);
    void set_watching(bool on);

    GdkDisplay* display_;
    PostMain post_main_;
    std::weak_ptr<TopmostGuard> guard_;
    std::atomic<bool> watching_{false};
};

}  // namespace tavro
