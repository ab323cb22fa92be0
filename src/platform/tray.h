#pragma once
// The tray icon: a StatusNotifierItem with a D-Bus menu on the session bus, served from a
// thread of its own. No session bus or no tray host is not an error: the item simply
// stays unseen.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavro {

struct TrayMenuItem {
    std::string id;
    std::string text;
};

struct TrayCallbacks {
    std::function<void()> activate;                   // left click released
    std::function<void(const std::string& id)> menu;  // a menu item chosen
};

class Tray {
  public:
    virtual ~Tray() = default;
    // The bus name the item owns, empty without a session bus.
    virtual std::string bus_name() const = 0;
};

struct TrayIcon {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> argb;  // width*height pixels, ARGB in network byte order
    // The icon theme's name for it, where the theme has it; the host then draws it at its size.
    std::string name;
};

// id: the item's id.
std::unique_ptr<Tray> create_sni_tray(std::string id, std::vector<TrayMenuItem> items,
                                      TrayIcon icon, TrayCallbacks callbacks);

}  // namespace tavro
