/*
 * Checks which environment variables SoftwareDrawing changes while GTK and WebKit start, and when
 * x11_display_wanted picks X11. The cases call prepare, gtk_started and webkit_started in that
 * order and read the environment after each step, because GDK_GL is put back after the first start
 * and the vendor list only after the second. The environment belongs to the whole process, so both
 * tests save the variables they touch and restore them at the end.
 */
#include "host/software_drawing.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavro {
namespace {

constexpr const char* kGdkGl = "GDK_GL";
constexpr const char* kEglVendors = "__EGL_VENDOR_LIBRARY_FILENAMES";

// An unset variable gives nullopt and an empty one an empty string; the text is copied because a
// later setenv may invalidate the pointer from getenv.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// The counterpart of env(): nullopt removes the variable instead of setting it empty, so a saved
// value is restored exactly.
void put(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

// Each case from a clean environment: what GTK and WebKit see while they start, and that
// nothing of this is left for the page's process and the programs started later.
TEST(SoftwareDrawing, HidesGlOnlyFromAnX11WindowWithoutARenderDeviceAndOnlyWhileItStarts) {
    struct Case {
        const char* what;
        bool x11;
        bool device;
        std::optional<std::string> user_gl;  // set by the user beforehand
        std::optional<std::string> gtk_sees;
        // Only the presence of a vendor list is compared, not its value.
        bool egl_hidden;
    };
    const std::vector<Case> cases = {
        {"X11 without a device", true, false, std::nullopt, "disable", true},
        {"X11 with a device", true, true, std::nullopt, std::nullopt, false},
        {"another display", false, false, std::nullopt, std::nullopt, false},
        {"the user's own GL choice", true, false, "always", "always", true},
    };
    const auto saved_gl = env(kGdkGl);
    const auto saved_egl = env(kEglVendors);
    for (const auto& c : cases) {
        put(kGdkGl, c.user_gl);
        ::unsetenv(kEglVendors);
        auto s = SoftwareDrawing::prepare(c.x11, c.device);
        EXPECT_EQ(env(kGdkGl), c.gtk_sees) << c.what;
        EXPECT_EQ(env(kEglVendors).has_value(), c.egl_hidden) << c.what;
        s.gtk_started();
        // GDK_GL must return to the user's value, not just be cleared: "always" survives in the
        // last case, while "disable" disappears in the first.
        EXPECT_EQ(env(kGdkGl), c.user_gl) << c.what << ": after GTK";
        EXPECT_EQ(env(kEglVendors).has_value(), c.egl_hidden) << c.what << ": until WebKit";
        s.webkit_started();
        EXPECT_FALSE(env(kEglVendors)) << c.what << ": after WebKit";
    }
    ::setenv(kEglVendors, "/usr/share/glvnd/egl_vendor.d/50_mesa.json", 1);
    // The vendor list was set before prepare ran, so webkit_started must not remove it.
    auto s = SoftwareDrawing::prepare(true, false);
    s.webkit_started();
    EXPECT_EQ(env(kEglVendors), "/usr/share/glvnd/egl_vendor.d/50_mesa.json")
        << "the user's vendor list stays";
    put(kGdkGl, saved_gl);
    put(kEglVendors, saved_egl);
}

TEST(SoftwareDrawing, AnX11DisplayIsWantedByDisplayOrBackend) {
    struct Case {
        const char* display;
        const char* wayland;
        const char* backend;
        bool x11;
    };
    // DISPLAY alone means X11, a Wayland display beside it wins, and GDK_BACKEND overrides both;
    // an empty DISPLAY counts as none.
    const std::vector<Case> cases = {
        {":0", nullptr, nullptr, true},      {nullptr, "wayland-0", nullptr, false},
        {":0", "wayland-0", nullptr, false}, {":0", "wayland-0", "x11", true},
        {":0", nullptr, "wayland", false},   {"", nullptr, nullptr, false},
    };
    const auto saved = std::vector{env("DISPLAY"), env("WAYLAND_DISPLAY"), env("GDK_BACKEND")};
    for (const auto& c : cases) {
        // A null pointer unsets the variable while "" sets it empty; the last case relies on that
        // difference.
        put("DISPLAY", c.display ? std::optional<std::string>(c.display) : std::nullopt);
        put("WAYLAND_DISPLAY", c.wayland ? std::optional<std::string>(c.wayland) : std::nullopt);
        put("GDK_BACKEND", c.backend ? std::optional<std::string>(c.backend) : std::nullopt);
        EXPECT_EQ(x11_display_wanted(), c.x11)
            << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " "
            << (c.backend ? c.backend : "-");
    }
    put("DISPLAY", saved[0]);
    put("WAYLAND_DISPLAY", saved[1]);
    put("GDK_BACKEND", saved[2]);
}

}  // namespace
}  // namespace tavro
