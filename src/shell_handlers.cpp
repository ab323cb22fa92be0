/*
 * Reacts to a second start and to the tray, mostly by bringing the player forward through
 * show_main_window. A second start's relative arguments are made absolute first, then queued as
 * pending open paths.
 */
#include "shell_handlers.h"

#include "host/app.h"
#include "host/open_paths.h"
#include "support/icu/unicode_text.h"

namespace tavro {

void show_main_window(App& app) {
    WindowHost& w = app.windows();
    if (w.exists("mini-player") && w.is_visible("mini-player")) {
        app.emit("app:show-main");
        return;
    }
    if (!w.exists("main")) return;
    w.unminimize("main");
    w.show("main");
    w.set_focus("main");
}

std::vector<std::string> resolve_against(const std::vector<std::string>& args,
                                         const std::string& cwd) {
    std::vector<std::string> out;
    out.reserve(args.size());
    for (const auto& a : args) {
        std::string t = trim_unicode_whitespace(a);
        // With cwd "/music", "a.flac" becomes "/music/a.flac". Blank and absolute arguments pass
        // untrimmed, and so does everything when cwd is empty or relative.
        if (!t.empty() && t[0] != '/' && !cwd.empty() && cwd[0] == '/') {
            out.push_back(cwd + (cwd.back() == '/' ? "" : "/") + t);
        } else {
            out.push_back(a);
        }
    }
    return out;
}

void on_second_instance(App& app, const std::vector<std::string>& argv, const std::string& cwd) {
    // The sender's program path comes first.
    std::vector<std::string> args(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
    push_pending_open_paths(app, collect_open_paths(resolve_against(args, cwd)));
    // Sent after the queue is filled, so that a listener finds the paths waiting.
    app.emit("app:open-paths");
    show_main_window(app);
}

void on_tray_icon_event(App& app, const TrayEvent& e) {
    // Acting on the release alone makes one click, a press and a release, count once.
    if (e.kind == TrayEventKind::click && e.button == MouseButton::left &&
        e.state == ButtonState::up) {
        show_main_window(app);
    }
}

void on_tray_menu_event(App& app, const std::string& id) {
    if (id == "show") {
        show_main_window(app);
    } else if (id == "quit") {
        app.request_exit(0);
    }
}

}  // namespace tavro
