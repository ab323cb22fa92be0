#pragma once
// Global shortcuts as key grabs on the X root window; presses come back through a GDK filter.
#include <gdk/gdkx.h>

#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "platform/global_shortcuts.h"

namespace tavro {

class X11ShortcutBackend : public ShortcutBackend {
  public:
    // Main thread only, like every call below.
    explicit X11ShortcutBackend(Display* display);
    ~X11ShortcutBackend() override;
    // Set once the register exists; key events go there.
    void attach(std::weak_ptr<GlobalShortcuts> shortcuts) { shortcuts_ = std::move(shortcuts); }

    bool grab(const Accelerator& a) override;
    void ungrab(const Accelerator& a) override;

  private:
    static GdkFilterReturn filter(GdkXEvent* xev, GdkEvent*, gpointer self);
    std::optional<std::pair<KeyCode, unsigned>> resolve(const Accelerator& a) const;

    Display* display_;
    Window root_;
    std::weak_ptr<GlobalShortcuts> shortcuts_;
    // (keycode, X modifier mask) of each grab.
    std::map<std::pair<KeyCode, unsigned>, Accelerator> grabs_;
};

}  // namespace tavro
