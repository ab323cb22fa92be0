#pragma once
#include "host/command_table.h"
#include "host/host_handlers.h"

namespace tavro {

// The table of the program's commands (built once).
const CommandTable& command_table();

// Runs one command call; false for an unknown name (the host then answers "not found").
bool dispatch_command(App& app, CommandCall call);

// The dispatcher and the shell handlers, as the hosts receive them.
HostHandlers host_handlers();

}  // namespace tavro
