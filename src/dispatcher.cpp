/*
 * Collects the command groups into one table and gives the hosts the functions through which they
 * run commands and pass on tray events.
 */
#include "dispatcher.h"

#include "commands/register.h"
#include "shell_handlers.h"

namespace tavro {

const CommandTable& command_table() {
    // Built on the first call; C++ makes other threads wait for the lambda, so none sees a
    // half-filled table.
    static const CommandTable table = [] {
        CommandTable t;
        register_shell_commands(t);
        register_playback_commands(t);
        register_library_commands(t);
        register_scanner_commands(t);
        register_cover_commands(t);
        register_lyrics_commands(t);
        register_statistics_commands(t);
        register_file_commands(t);
        return t;
    }();
    return table;
}

bool dispatch_command(App& app, CommandCall call) {
    return run_command_frame(app, command_table(), std::move(call));
}

HostHandlers host_handlers() {
    HostHandlers h;
    h.dispatch = dispatch_command;
    h.tray_icon_event = on_tray_icon_event;
    h.tray_menu_event = on_tray_menu_event;
    return h;
}

}  // namespace tavro
