// Window, tray and start-up commands.
#include <sys/stat.h>

#include "commands/register.h"
#include "open_paths.h"

namespace tavro {

void register_shell_commands(CommandTable& t) {
    t.sync("consume_pending_open_paths", [](Invocation& inv) {
        auto pending = inv.state<PendingOpenPaths>("state");
        auto taken = pending->paths.with([](std::vector<std::string>& q) {
            std::vector<std::string> out;
            out.swap(q);
            return out;
        });
        return Reply::value(taken);
    });
    t.sync("is_directory", [](Invocation& inv) {
        auto path = inv.arg<std::string>("path");
        struct stat st;
        bool dir = !path.empty() && path.find('\0') == std::string::npos &&
                   ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        return Reply::value(dir);
    });
    t.sync("refresh_current_window_topmost", [](Invocation& inv) -> Reply {
        inv.arg<bool>("enabled");
        not_available(inv);
    });
    t.sync("get_system_fonts", [](Invocation& inv) -> Reply { not_available(inv); });
    t.sync("start_topmost_guard", [](Invocation& inv) -> Reply { not_available(inv); });
    t.sync("stop_topmost_guard", [](Invocation& inv) -> Reply { not_available(inv); });
    t.sync("set_dark_mode_for_window", [](Invocation& inv) -> Reply {
        inv.arg<bool>("dark");
        not_available(inv);
    });
    t.sync("get_window_material_capabilities", [](Invocation& inv) -> Reply { not_available(inv); });
    t.sync("get_foreground_fullscreen_state", [](Invocation& inv) -> Reply { not_available(inv); });
    t.sync("set_mini_boundary_enabled", [](Invocation& inv) -> Reply {
        inv.arg<bool>("enabled");
        not_available(inv);
    });
}

}  // namespace tavro
