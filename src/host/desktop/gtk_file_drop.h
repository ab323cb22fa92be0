#pragma once
// GTK drag-and-drop of files onto a window's web view, reported as the window's file-drag
// events. Drags that start inside the program stay with the page.
#include <gtk/gtk.h>

#include <string>

namespace tavro {

class App;

void attach_gtk_file_drop(App& app, GtkWidget* web_view, const std::string& label);

}  // namespace tavro
