// Window, tray and start-up commands.
#include <sys/stat.h>

#include "commands/register.h"
#include "host/open_paths.h"
#include "platform/font_list.h"
#include "platform/services.h"

namespace tavro {

// These handlers answer directly instead of returning a job, so work added to one of them holds up
// its caller until it is done.
void register_shell_commands(CommandTable& t) {
    t.sync("consume_pending_open_paths", [](Invocation& inv) {
        auto pending = inv.state<PendingOpenPaths>("state");
        auto taken = pending->paths.with([](std::vector<std::string>& q) {
            std::vector<std::string> out;
            // Swapping under the lock takes the paths and empties the queue in one step, so each
            // path is handed out once. A second call with nothing added in between returns an
            // empty list.
            out.swap(q);
            return out;
        });
        return Reply::value(taken);
    });
    t.sync("is_directory", [](Invocation& inv) {
        auto path = inv.arg<std::string>("path");
        struct stat st;
        // The order of the tests matters. A NUL would end the C string early, so "/music", NUL,
        // "x" would be tested as "/music"; and st is filled only when stat succeeds, so st_mode is
        // read last. A link to a directory counts as a directory, and a failed stat gives false
        // rather than an error.
        bool dir = !path.empty() && path.find('\0') == std::string::npos &&
                   ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        return Reply::value(dir);
    });
    t.sync("refresh_current_window_topmost", [](Invocation& inv) {
        bool enabled = inv.arg<bool>("enabled");
        auto& w = inv.app().windows();
        // A window without a native handle is skipped, and the caller still gets the ordinary null
        // reply.
        if (w.native_handle(inv.window_label())) w.set_topmost(inv.window_label(), enabled);
        return Reply::null();
    });
    t.sync("get_system_fonts", [](Invocation&) {
        try {
            return Reply::value(collect_system_fonts(fontconfig_font_source()));
        } catch (const std::runtime_error& e) {
            // The text of a runtime_error is kept and only its type changes to CommandError;
            // exceptions of other types pass through.
            throw CommandError(e.what());
        }
    });
    t.sync("start_topmost_guard", [](Invocation& inv) {
        auto handle = inv.app().windows().native_handle(inv.window_label());
        auto services = inv.app().state().try_get<PlatformServices>();
        // The services and the guard in them are both optional, so with either missing, or no
        // handle, the command does nothing and still succeeds.
        if (handle && services && services->guard) services->guard->start(*handle);
        return Reply::null();
    });
    t.sync("stop_topmost_guard", [](Invocation& inv) {
        auto services = inv.app().state().try_get<PlatformServices>();
        // Stopping needs no handle: it acts on the one shared guard, whichever window asks.
        if (services && services->guard) services->guard->stop();
        return Reply::null();
    });
    t.sync("set_dark_mode_for_window", [](Invocation& inv) {
        bool dark = inv.arg<bool>("dark");
        auto& w = inv.app().windows();
        // Always the main window, whichever window asks.
        if (w.native_handle("main")) w.set_dark("main", dark);
        return Reply::null();
    });
    t.sync("get_window_material_capabilities", [](Invocation& inv) {
        if (auto services = inv.app().state().try_get<PlatformServices>()) {
            // The mutex covers both the test and the building of the reply, so the stored value
            // cannot be replaced between them. When nothing is stored, control falls through to
            // the fixed answer below.
            std::lock_guard lock(services->material_mutex);
            if (services->material_capabilities) {
                return Reply::value(*services->material_capabilities);
            }
        }
        // No Windows build and no transparency setting to read here.
        return Reply::value(material_capabilities(false, std::nullopt, std::nullopt));
    });
    t.sync("get_foreground_fullscreen_state", [](Invocation& inv) {
        auto services = inv.app().state().try_get<PlatformServices>();
        ForegroundFullscreenState state;
        if (services && services->foreground) {
            // Without a foreground source the default-constructed state is what the caller gets.
            state.is_fullscreen = foreground_is_fullscreen(services->foreground());
        }
        return Reply::value(state);
    });
    t.sync("set_mini_boundary_enabled", [](Invocation& inv) {
        // The function returns a reference, and this assignment writes the setting behind it. A
        // bad argument throws before the write, leaving the old setting in place.
        mini_boundary_enabled() = inv.arg<bool>("enabled");
        return Reply::null();
    });
}

}  // namespace tavro
