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

// id: the item's id; icon_argb: width*height pixels, ARGB in network byte order.
std::unique_ptr<Tray> create_sni_tray(std::string id, std::vector<TrayMenuItem> items, int width,
                                      int height, std::vector<unsigned char> icon_argb,
                                      TrayCallbacks callbacks);

// The default window icon (32 x 32, ARGB network order) that the tray shows.
std::vector<unsigned char> default_icon_argb(int size);

}  // namespace tavro
