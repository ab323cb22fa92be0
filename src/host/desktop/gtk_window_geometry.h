#pragma once
// The geometry of GTK windows in the terms of the host operations: physical pixels are X11
// pixels, logical ones are physical divided by the scale of the window's monitor.
#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "host/window_geometry.h"

namespace tavro {

// The primary monitor first.
std::vector<Monitor> gtk_monitors(GdkDisplay* display);
std::optional<Monitor> gtk_monitor_of(GtkWidget* window);
// The scale of the window's monitor (1 without one).
double gtk_monitor_scale(GtkWidget* window);

// The window with its frame, physical.
Rect gtk_outer_rect(GtkWidget* window);
void gtk_move_physical(GtkWidget* window, int x, int y);
void gtk_resize_physical(GtkWidget* window, int width, int height);

// Size limits in logical pixels; none is no limit.
void gtk_apply_size_limits(GtkWidget* window, const std::optional<Size>& min,
                           const std::optional<Size>& max);

// With pass-through on, pointer input goes to whatever lies under the window.
void gtk_set_pointer_pass_through(GtkWidget* window, bool on);

}  // namespace tavro
