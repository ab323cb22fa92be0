#pragma once
// How the system reaches the running program outside the command surface: a second start,
// the tray icon and its menu.
#include <string>
#include <vector>

#include "host/host_handlers.h"

namespace tavro {

class App;

// The mini player's visible: ask the front end to switch back; else unminimise, show and
// focus the main window.
void show_main_window(App& app);

// argv: the second start's arguments, its program path first; relative ones resolve against
// cwd (the second start's working directory).
void on_second_instance(App& app, const std::vector<std::string>& argv, const std::string& cwd);
std::vector<std::string> resolve_against(const std::vector<std::string>& args,
                                         const std::string& cwd);

void on_tray_icon_event(App& app, const TrayEvent& e);
void on_tray_menu_event(App& app, const std::string& id);

}  // namespace tavro
