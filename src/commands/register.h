/*
 * Declares one registration function per group of commands; each takes the command table by
 * reference, so one table can collect all the groups.
 */
#pragma once
#include <string_view>

#include "host/command_table.h"

namespace tavro {

void register_shell_commands(CommandTable& t);
void register_playback_commands(CommandTable& t);
void register_library_commands(CommandTable& t);
void register_scanner_commands(CommandTable& t);
void register_cover_commands(CommandTable& t);
void register_lyrics_commands(CommandTable& t);
void register_statistics_commands(CommandTable& t);
void register_file_commands(CommandTable& t);

}  // namespace tavro
