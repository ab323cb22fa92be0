#pragma once
// The desktop's file manager over D-Bus (org.freedesktop.FileManager1).
#include <string>
#include <vector>

#include "support/gio/gio.h"

namespace tavro {

// A local absolute path as a percent-encoded file:// URI; empty when it cannot be one.
std::string file_uri_of(const std::string& absolute_path);

// Asks the session's file manager to show the items selected in their folders (ShowItems).
// False when there is no session bus, no file manager on it, or it answers with an error.
bool file_manager_show_items(const std::vector<std::string>& uris);
// The same call over the given bus connection.
bool file_manager_show_items(GDBusConnection* bus, const std::vector<std::string>& uris);

}  // namespace tavro
