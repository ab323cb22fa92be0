/*
 * Translates between JSON and the host's window types. Going in, a colour or an effects request is
 * checked part by part, and the first wrong part refuses the whole value. Going out, a window
 * state becomes one flat object whose keys are present even when their values are unset. Nothing
 * is kept between calls.
 */
#include "host/window_look.h"

namespace tavro {

std::optional<Rgba> rgba_of(const Json& value) {
    if (!value.is_array() || value.size() != 4) return std::nullopt;
    Rgba out{};
    for (size_t i = 0; i < 4; ++i) {
        const Json& v = value[i];
        if (!v.is_number_integer() && !v.is_number_unsigned()) return std::nullopt;
        // The wide type lets the range test see the real number before it is narrowed: 300 and -1
        // are refused, not wrapped. A fraction such as 12.5 has already failed the integer test.
        long long n = v.get<long long>();
        if (n < 0 || n > 255) return std::nullopt;
        out[i] = static_cast<int>(n);
    }
    return out;
}

Json window_state_json(const WindowState& s) {
    auto color = [](const std::optional<Rgba>& c) { return c ? Json(*c) : Json(nullptr); };
    auto size = [](const std::optional<Size>& z) {
        return z ? Json{{"width", z->width}, {"height", z->height}} : Json(nullptr);
    };
    return {{"label", s.label},
            {"visible", s.visible},
            {"minimized", s.minimized},
            {"maximized", s.maximized},
            {"focused", s.focused},
            {"topmost", s.topmost},
            {"dark", s.dark},
            {"background", color(s.background)},
            {"effects", s.effects},
            {"effectColor", color(s.effect_color)},
            {"shadow", s.shadow},
            {"title", s.title},
            {"x", s.x},
            {"y", s.y},
            {"width", s.width},
            {"height", s.height},
            {"scaleFactor", s.scale_factor},
            {"minSize", size(s.min_size)},
            {"maxSize", size(s.max_size)},
            {"ignoreCursorEvents", s.ignore_cursor_events},
            {"focusable", s.focusable},
            {"skipTaskbar", s.skip_taskbar},
            {"decorations", s.decorations},
            {"transparent", s.transparent},
            {"resizable", s.resizable},
            {"holdClose", s.hold_close}};
}

// Sets error only when it returns none. An empty list is accepted, and the names are not compared
// with any known set here.
std::optional<EffectsRequest> effects_request_of(const Json& body, std::string& error) {
    EffectsRequest r;
    auto effects = body.find("effects");
    if (effects == body.end() || !effects->is_array()) {
        error = "effects must be a list of names";
        return std::nullopt;
    }
    for (const auto& e : *effects) {
        if (!e.is_string()) {
            error = "effects must be a list of names";
            return std::nullopt;
        }
        r.effects.push_back(e.get<std::string>());
    }
    auto color = body.find("color");
    // A missing or null colour leaves r.color unset, while a malformed one fails the request even
    // if the effects were fine.
    if (color != body.end() && !color->is_null()) {
        r.color = rgba_of(*color);
        if (!r.color) {
            error = "color must be [r, g, b, a] with parts 0..255";
            return std::nullopt;
        }
    }
    return r;
}

}  // namespace tavro
