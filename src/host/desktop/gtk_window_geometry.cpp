/*
 * Translates between GTK's window units and the physical pixels of the host operations. Reading
 * multiplies by GTK's whole scale factor, while moving and resizing divide by it. Size limits
 * arrive in logical pixels and are converted through both the monitor's and the window's scale. A
 * window that is not yet realized has no monitor, so its monitor scale counts as 1.
 */
#include "host/desktop/gtk_window_geometry.h"

#include <algorithm>
#include <string>

namespace tavro {

namespace {

// GTK's units are X11 pixels divided by the display's whole scale.
int gdk_scale(GtkWidget* w) {
    return std::max(1, gtk_widget_get_scale_factor(w));
}

// Turns origin and size into edges. At scale 2, an 800 by 600 area at (100, 50) becomes left 200,
// top 100, right 1800, bottom 1300.
Rect physical_rect(const GdkRectangle& r, int scale) {
    return {r.x * scale, r.y * scale, (r.x + r.width) * scale, (r.y + r.height) * scale};
}

// The index only serves the fallback name: a monitor without a model at index 0 is called "monitor
// 1".
Monitor monitor_of(GdkMonitor* m, int index) {
    Monitor out;
    const char* model = gdk_monitor_get_model(m);
    out.name = model && *model ? model : "monitor " + std::to_string(index + 1);
    int scale = std::max(1, gdk_monitor_get_scale_factor(m));
    GdkRectangle area, work;
    gdk_monitor_get_geometry(m, &area);
    gdk_monitor_get_workarea(m, &work);
    out.area = physical_rect(area, scale);
    out.work = physical_rect(work, scale);
    out.scale = scale;
    return out;
}

}  // namespace

std::vector<Monitor> gtk_monitors(GdkDisplay* display) {
    std::vector<Monitor> out;
    if (!display) return out;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
        GdkMonitor* m = gdk_display_get_monitor(display, i);
        if (!m) continue;
        Monitor item = monitor_of(m, i);
        // The others keep the display's order: with the primary at index 2 of three, the result is
        // 2, 0, 1. Without a primary the order is unchanged.
        if (m == primary) {
            out.insert(out.begin(), item);
        } else {
            out.push_back(item);
        }
    }
    return out;
}

// Empty until the window is realized, as there is no GdkWindow to ask before that.
std::optional<Monitor> gtk_monitor_of(GtkWidget* window) {
    GdkWindow* gw = gtk_widget_get_window(window);
    if (!gw) return std::nullopt;
    GdkDisplay* display = gdk_window_get_display(gw);
    GdkMonitor* m = gdk_display_get_monitor_at_window(display, gw);
    if (!m) return std::nullopt;
    // GDK gives the monitor but not its index, which is searched for so that the fallback name
    // agrees with gtk_monitors.
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        if (gdk_display_get_monitor(display, i) == m) return monitor_of(m, i);
    }
    return monitor_of(m, 0);
}

double gtk_monitor_scale(GtkWidget* window) {
    auto m = gtk_monitor_of(window);
    return m ? m->scale : 1;
}

Rect gtk_outer_rect(GtkWidget* window) {
    int scale = gdk_scale(window);
    GdkWindow* gw = gtk_widget_get_window(window);
    // Frame extents include the window manager's decorations, which exist only once the window is
    // mapped.
    if (gw && gtk_widget_get_mapped(window)) {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gw, &frame);
        return physical_rect(frame, scale);
    }
    // Not on screen: where GTK will put it.
    int x = 0, y = 0, w = 0, h = 0;
    gtk_window_get_position(GTK_WINDOW(window), &x, &y);
    gtk_window_get_size(GTK_WINDOW(window), &w, &h);
    return physical_rect({x, y, w, h}, scale);
}

// The division drops the remainder: at scale 2, x = 101 moves the window to unit 50, which is
// physical pixel 100.
void gtk_move_physical(GtkWidget* window, int x, int y) {
    int scale = gdk_scale(window);
    gtk_window_move(GTK_WINDOW(window), x / scale, y / scale);
}

// GTK accepts only positive sizes, so a width of 1 at scale 2, which divides to 0, is raised to 1.
void gtk_resize_physical(GtkWidget* window, int width, int height) {
    int scale = gdk_scale(window);
    gtk_window_resize(GTK_WINDOW(window), std::max(1, width / scale), std::max(1, height / scale));
}

// When both scales are 2 the factor is 1, as GTK units are then already logical pixels. With
// neither limit the hints are 0, which lifts limits set earlier.
void gtk_apply_size_limits(GtkWidget* window, const std::optional<Size>& min,
                           const std::optional<Size>& max) {
    // Logical to GTK units: times the monitor's scale, divided by the display's.
    double factor = gtk_monitor_scale(window) / gdk_scale(window);
    GdkGeometry g{};
    int hints = 0;
    if (min) {
        g.min_width = to_physical(min->width, factor);
        g.min_height = to_physical(min->height, factor);
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (max) {
        // A maximum below the minimum is raised to it: at factor 1, a minimum width of 800 with a
        // maximum of 600 gives 800 for both. Without a minimum the floor is 1.
        g.max_width = std::max(to_physical(max->width, factor), min ? g.min_width : 1);
        g.max_height = std::max(to_physical(max->height, factor), min ? g.min_height : 1);
        hints |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &g, GdkWindowHints(hints));
}

// An empty input shape catches no pointer events, while a null region restores the default shape.
// GTK does not take over the region, so it is destroyed here.
void gtk_set_pointer_pass_through(GtkWidget* window, bool on) {
    if (on) {
        cairo_region_t* empty = cairo_region_create();
        gtk_widget_input_shape_combine_region(window, empty);
        cairo_region_destroy(empty);
    } else {
        gtk_widget_input_shape_combine_region(window, nullptr);
    }
}

}  // namespace tavro
