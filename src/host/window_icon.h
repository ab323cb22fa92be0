#pragma once
// The default window icon compiled into the program: the windows carry it and the tray
// shows it.
#include <cstddef>
#include <vector>

namespace tavro {

struct WindowIcon {
    int width = 0;
    int height = 0;
    const unsigned char* rgba = nullptr;  // width * height pixels, rows from the top
};

// 32 x 32, rendered from the icon set's SVG by the build.
WindowIcon default_window_icon();

// The icon's pixels as ARGB in network byte order, the StatusNotifierItem's form.
std::vector<unsigned char> argb_pixels(const WindowIcon& icon);

}  // namespace tavro
