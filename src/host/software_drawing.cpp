#include "host/software_drawing.h"

#include <cstdlib>
#include <cstring>

namespace tavro {

namespace {

constexpr const char* kGdkGl = "GDK_GL";
constexpr const char* kEglVendors = "__EGL_VENDOR_LIBRARY_FILENAMES";

// Sets `name` unless it is set; true when this set it.
bool set_unless_set(const char* name, const char* value) {
    if (std::getenv(name)) return false;
    return ::setenv(name, value, 0) == 0;
}

}  // namespace

SoftwareDrawing SoftwareDrawing::prepare(bool x11, bool render_device) {
    SoftwareDrawing s;
    if (!x11 || render_device) return s;
    s.gdk_gl_ = set_unless_set(kGdkGl, "disable");
    // No such file can be: libglvnd then loads no vendor in this process.
    s.egl_ = set_unless_set(kEglVendors, "/dev/null/none.json");
    return s;
}

void SoftwareDrawing::gtk_started() {
    if (gdk_gl_) ::unsetenv(kGdkGl);
    gdk_gl_ = false;
}

void SoftwareDrawing::webkit_started() {
    if (egl_) ::unsetenv(kEglVendors);
    egl_ = false;
}

bool x11_display_wanted() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    const char* backend = std::getenv("GDK_BACKEND");
    if (backend && *backend) return std::strncmp(backend, "x11", 3) == 0;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return !wayland || !*wayland;
}

}  // namespace tavro
