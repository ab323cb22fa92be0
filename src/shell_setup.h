#pragma once
namespace tavro {
class App;
// Setup step 15: the mini-boundary on the main window, when the host can install one.
void install_main_window_boundary(App& app);
// Setup step 16: the tray icon with its menu ("show", "quit").
void build_tray(App& app);
}  // namespace tavro
