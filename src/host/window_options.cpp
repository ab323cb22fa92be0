/*
 * Builds a window configuration from the options in a JSON body. Defaults are set first, and each
 * option that is present then replaces its default. A null counts as absent throughout. Reading
 * stops at the first bad value, whose message is left in error, and no partly filled configuration
 * is returned.
 */
#include "host/window_options.h"

#include <cmath>

namespace tavro {

namespace {

// Reads key into out when present; false (error set) when it is there but not a number in
// range.
bool read_number(const Json& body, const char* key, bool positive, std::optional<int>& out,
                 std::string& error) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return true;
    // The type is tested first because reading another kind as a double would throw. The limit of
    // a million either way keeps the later conversion to int in range.
    if (!it->is_number() || !std::isfinite(it->get<double>()) ||
        std::fabs(it->get<double>()) > 1e6 || (positive && !(it->get<double>() > 0))) {
        error = std::string(key) + (positive ? " must be a positive number" : " must be a number");
        return false;
    }
    // Rounds to the nearest whole number, halves away from zero: 799.5 becomes 800.
    out = int(std::lround(it->get<double>()));
    return true;
}

// Leaves out untouched when the key is absent, so the caller's default stands. Numbers such as 1
// are not taken for true.
bool read_flag(const Json& body, const char* key, bool& out, std::string& error) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return true;
    if (!it->is_boolean()) {
        error = std::string(key) + " must be true or false";
        return false;
    }
    out = it->get<bool>();
    return true;
}

}  // namespace

std::optional<WindowConfig> window_config_of(const std::string& label, const Json& body,
                                             std::string& error) {
    WindowConfig c;
    c.label = label;
    c.title = "Tavro Player";
    c.width = 800;
    c.height = 600;
    c.centered = false;
    if (auto it = body.find("title"); it != body.end() && !it->is_null()) {
        if (!it->is_string()) {
            error = "title must be a text";
            return std::nullopt;
        }
        c.title = it->get<std::string>();
    }
    if (auto it = body.find("url"); it != body.end() && !it->is_null()) {
        // A value that is not a string becomes empty and so meets the same refusal. Browsers read
        // //name/page as an address on another host and may treat a backslash as a slash, so both
        // are refused; /settings passes.
        std::string url = it->is_string() ? it->get<std::string>() : std::string();
        if (url.empty() || url[0] != '/' || url.rfind("//", 0) == 0 ||
            url.find('\\') != std::string::npos) {
            error = "url must be a path of the application, starting with /";
            return std::nullopt;
        }
        c.url = url;
    }
    // Sizes go through optionals so that an absent one can be told apart: width and height then
    // keep 800 and 600, and the limits become 0. The position is read straight into c and stays
    // unset when absent.
    std::optional<int> width, height, min_w, min_h, max_w, max_h;
    if (!read_number(body, "width", true, width, error) ||
        !read_number(body, "height", true, height, error) ||
        !read_number(body, "minWidth", true, min_w, error) ||
        !read_number(body, "minHeight", true, min_h, error) ||
        !read_number(body, "maxWidth", true, max_w, error) ||
        !read_number(body, "maxHeight", true, max_h, error) ||
        !read_number(body, "x", false, c.x, error) || !read_number(body, "y", false, c.y, error)) {
        return std::nullopt;
    }
    c.width = width.value_or(c.width);
    c.height = height.value_or(c.height);
    c.min_width = min_w.value_or(0);
    c.min_height = min_h.value_or(0);
    c.max_width = max_w.value_or(0);
    c.max_height = max_h.value_or(0);
    // The value read for center is not final: with x given but no y, the window is still centred
    // even if center is false.
    if (!read_flag(body, "center", c.centered, error) ||
        !read_flag(body, "visible", c.visible, error) ||
        !read_flag(body, "decorations", c.decorations, error) ||
        !read_flag(body, "transparent", c.transparent, error) ||
        !read_flag(body, "shadow", c.shadow, error) ||
        !read_flag(body, "resizable", c.resizable, error) ||
        !read_flag(body, "skipTaskbar", c.skip_taskbar, error) ||
        !read_flag(body, "alwaysOnTop", c.always_on_top, error) ||
        !read_flag(body, "focusable", c.focusable, error)) {
        return std::nullopt;
    }
    // Without a position the window is placed in the middle, as with center.
    if (!c.x || !c.y) c.centered = true;
    return c;
}

}  // namespace tavro
