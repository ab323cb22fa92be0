/*
 * Connects the main window and the tray to the platform services held in the app's state. Without
 * those services both functions return with no effect, so a host may run without a boundary or a
 * tray.
 */
#include "shell_setup.h"

#include "host/app.h"
#include "host/window_icon.h"
#include "platform/icon_theme.h"
#include "platform/services.h"
#include "shell_handlers.h"

namespace tavro {

void install_main_window_boundary(App& app) {
    auto services = app.state().try_get<PlatformServices>();
    if (!services || !services->install_mini_boundary) return;
    if (!app.windows().exists("main") || !app.windows().native_handle("main")) return;
    services->install_mini_boundary("main");
}

void build_tray(App& app) {
    auto services = app.state().try_get<PlatformServices>();
    if (!services) return;
    TrayCallbacks cb;
    // The tray's thread hands its events to the main thread, where the handlers run.
    cb.activate = [&app] { app.post_main([&app] { on_tray_icon_event(app, TrayEvent{}); }); };
    cb.menu = [&app](const std::string& id) {
        // id is copied into the task, because the reference may be gone by the time the main
        // thread runs it.
        app.post_main([&app, id] { on_tray_menu_event(app, id); });
    };
    const WindowIcon& image = app.config().default_icon;
    TrayIcon icon{image.width, image.height, argb_pixels(image),
                  installed_icon_name(app.config().identifier)};
    // The ids "show" and "quit" are the ones on_tray_menu_event matches, so they change together.
    services->tray = create_sni_tray("tray", {{"show", "显示主界面"}, {"quit", "退出"}},
                                     std::move(icon), std::move(cb));
}

}  // namespace tavro
