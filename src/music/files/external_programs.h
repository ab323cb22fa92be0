#pragma once
// Handing songs and folders to other programs: the file manager and the user's own tools.
#include <functional>
#include <string>
#include <vector>

#include "platform/launcher.h"

namespace tavro {

// Shows the item in the file manager: `show_items` with the item's file URI (the D-Bus file
// manager), else `xdg-open` of its folder's URI through the launcher. Only URIs are handed on,
// so a name that starts with '-' reads as no option. When nothing starts, prints "Failed" on
// standard output. Never fails; a path holding a NUL shows nothing.
void show_in_folder(const std::string& path, Launcher& launcher,
                    const std::function<bool(const std::string& uri)>& show_items);

// Starts the program with the arguments exactly as given, in their order, and does not wait.
// Throws CommandError "Failed to launch program: <OS error text>".
void open_external_program(Launcher& launcher, const std::string& program,
                           const std::vector<std::string>& args);

}  // namespace tavro
