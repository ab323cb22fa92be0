#pragma once
// The system's open and save dialogs (GtkFileChooserNative, so a portal serves sandboxed and
// non-GTK desktops alike).
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/dialog_request.h"

namespace tavro {

// Runs modal on the main thread; the chosen paths, empty when cancelled.
std::vector<std::string> run_file_dialog(GtkWindow* parent, const DialogRequest& r);

}  // namespace tavro
