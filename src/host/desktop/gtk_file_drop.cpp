/*
 * Takes over drags of files from other programs before the web view's own handling and reports
 * them as over, leave and drop events. Motion claims the drag, the drop asks for the URI list, and
 * the paths arrive later in on_data, which ends the drag. Each handler first sorts out drags that
 * are not its own and lets them run on to the web view. The handlers of one view share a
 * DropTarget that lives as long as the view.
 */
#include "host/desktop/gtk_file_drop.h"

#include <vector>

#include "host/app.h"
#include "host/file_drop.h"

namespace tavro {

namespace {

// The app is borrowed and must outlive the view. The over flag is set while a file drag that has
// been reported is above the view.
struct DropTarget {
    App* app;
    std::string label;
    bool over = false;
};

GdkAtom uri_list() {
    return gdk_atom_intern_static_string("text/uri-list");
}

// A drag of files from another program: it offers a URI list and has no source widget here.
bool is_outside_file_drag(GdkDragContext* ctx) {
    if (gtk_drag_get_source_widget(ctx)) return false;
    for (GList* t = gdk_drag_context_list_targets(ctx); t; t = t->next) {
        if (GDK_POINTER_TO_ATOM(t->data) == uri_list()) return true;
    }
    return false;
}

// Returning TRUE claims the drag and keeps the web view's default handler from running;
// gdk_drag_status tells the source that a copy would be accepted.
gboolean on_motion(GtkWidget*, GdkDragContext* ctx, gint x, gint y, guint time, gpointer p) {
    if (!is_outside_file_drag(ctx)) return FALSE;
    auto* d = static_cast<DropTarget*>(p);
    gdk_drag_status(ctx, GDK_ACTION_COPY, time);
    d->over = true;
    send_file_drag(*d->app, d->label, FileDragKind::over, {}, x, y);
    return TRUE;
}

// The flag lets a leave go out only after an over, so the page's own drags pass here unreported.
// GTK also emits drag-leave just before drag-drop.
void on_leave(GtkWidget* w, GdkDragContext* ctx, guint, gpointer p) {
    auto* d = static_cast<DropTarget*>(p);
    if (!d->over) return;
    d->over = false;
    send_file_drag(*d->app, d->label, FileDragKind::leave, {});
    if (is_outside_file_drag(ctx)) g_signal_stop_emission_by_name(w, "drag-leave");
}

// The data is only requested here; GTK delivers it through drag-data-received, where on_data picks
// it up.
gboolean on_drop(GtkWidget* w, GdkDragContext* ctx, gint, gint, guint time, gpointer) {
    if (!is_outside_file_drag(ctx)) return FALSE;
    gtk_drag_get_data(w, ctx, uri_list(), time);
    return TRUE;
}

void on_data(GtkWidget* w, GdkDragContext* ctx, gint x, gint y, GtkSelectionData* data, guint,
             guint time, gpointer p) {
    if (!is_outside_file_drag(ctx)) return;
    // This signal has no return value to claim it with, so the emission is stopped to keep the web
    // view from handling the data too.
    g_signal_stop_emission_by_name(w, "drag-data-received");
    auto* d = static_cast<DropTarget*>(p);
    std::vector<std::string> paths;
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
        for (gchar** u = uris; *u; ++u) {
            if (gchar* file = g_filename_from_uri(*u, nullptr, nullptr)) {
                paths.emplace_back(file);
                g_free(file);
            }
        }
        g_strfreev(uris);
    }
    // The drag counts as failed when no path came out, and FALSE tells the source not to delete
    // its data. The drop event is sent even with an empty list.
    gtk_drag_finish(ctx, !paths.empty(), FALSE, time);
    d->over = false;
    send_file_drag(*d->app, d->label, FileDragKind::drop, paths, x, y);
}

}  // namespace

// Call once per view: the view's object data owns the DropTarget, and a second call would replace
// and delete the one that the earlier handlers still point to.
void attach_gtk_file_drop(App& app, GtkWidget* web_view, const std::string& label) {
    auto* d = new DropTarget{&app, label};
    g_object_set_data_full(G_OBJECT(web_view), "tavro-file-drop", d,
                           [](gpointer p) { delete static_cast<DropTarget*>(p); });
    g_signal_connect(web_view, "drag-motion", G_CALLBACK(on_motion), d);
    g_signal_connect(web_view, "drag-leave", G_CALLBACK(on_leave), d);
    g_signal_connect(web_view, "drag-drop", G_CALLBACK(on_drop), d);
    g_signal_connect(web_view, "drag-data-received", G_CALLBACK(on_data), d);
}

}  // namespace tavro
