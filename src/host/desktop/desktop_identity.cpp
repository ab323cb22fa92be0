#include "host/desktop/desktop_identity.h"

#include <gtk/gtk.h>

namespace tavro {

void set_window_class(const char* identifier) {
    // The name part is the program's name; the class part GTK's start-up has already derived
    // from it, so it is set on its own.
    g_set_prgname(identifier);
    gdk_set_program_class(identifier);
}

void set_default_window_icon(const WindowIcon& icon) {
    if (!icon.rgba || icon.width <= 0 || icon.height <= 0) return;
    // The pixels are compiled in and outlive the pixbuf; GTK keeps its own reference.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                 icon.height, icon.width * 4, nullptr, nullptr);
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
}

}  // namespace tavro
