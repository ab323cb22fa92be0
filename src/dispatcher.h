#pragma once
#include "host/command_table.h"

namespace tavro {

// The table of the program's commands (built once).
const CommandTable& command_table();

// Runs one command call; false for an unknown name (the host then answers "not found").
bool dispatch_command(App& app, CommandCall call);

// The host's answer for an unknown command.
std::string unknown_command_text(std::string_view name);

}  // namespace tavro
