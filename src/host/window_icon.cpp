/*
 * Reorders an icon's RGBA bytes into a new buffer with alpha moved to the front, so bytes 1, 2, 3,
 * 255 become 255, 1, 2, 3.
 */
#include "host/window_icon.h"

namespace tavro {

std::vector<unsigned char> argb_pixels(const WindowIcon& icon) {
    std::size_t count = std::size_t(icon.width) * std::size_t(icon.height);
    std::vector<unsigned char> out(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* p = icon.rgba + i * 4;
        out[i * 4] = p[3];
        out[i * 4 + 1] = p[0];
        out[i * 4 + 2] = p[1];
        out[i * 4 + 3] = p[2];
    }
    return out;
}

}  // namespace tavro
