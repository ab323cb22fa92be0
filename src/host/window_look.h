#pragma once
// The page's window-look requests as the hosts read them, and the window state as the
// host operations answer it.
#include <optional>
#include <string>
#include <vector>

#include "host/invocation.h"
#include "host/window_host.h"

namespace tavro {

// [r, g, b, a] with each part a whole number 0..255; none for anything else.
std::optional<Rgba> rgba_of(const Json& value);

// {label, visible, minimized, maximized, focused, topmost, dark, background, effects,
// effectColor, shadow, title, x, y, width, height, scaleFactor, minSize, maxSize,
// ignoreCursorEvents, focusable, skipTaskbar, decorations, transparent, resizable,
// holdClose}; background, effectColor, minSize and maxSize are null when unset.
Json window_state_json(const WindowState& s);

// The body of window-set-effects: `effects`, a list of names, and `color`, an RGBA or null.
struct EffectsRequest {
    std::vector<std::string> effects;
    std::optional<Rgba> color;
};
std::optional<EffectsRequest> effects_request_of(const Json& body, std::string& error);

}  // namespace tavro
