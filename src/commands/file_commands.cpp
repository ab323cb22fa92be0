// File-management and toolbox commands.
#include "commands/register.h"
#include "database/database.h"
#include "host/command_records.h"

namespace tavro {

void register_file_commands(CommandTable& t) {
    t.sync("create_folder", [](Invocation& inv) -> Reply {
        inv.arg<std::string>("parentPath");
        inv.arg<std::string>("folderName");
        not_available(inv);
    });
    t.sync("move_music_file", [](Invocation& inv) -> Reply {
        inv.arg<std::string>("oldPath");
        inv.arg<std::string>("newPath");
        inv.state<DbState>("dbState");
        not_available(inv);
    });
    t.sync("move_file_to_folder", [](Invocation& inv) -> Reply {
        inv.arg<std::string>("sourcePath");
        inv.arg<std::string>("targetFolder");
        inv.state<DbState>("dbState");
        not_available(inv);
    });
    t.sync("batch_move_music_files", [](Invocation& inv) -> Reply {
        inv.arg<std::vector<std::string>>("paths");
        inv.arg<std::string>("targetFolder");
        inv.state<DbState>("dbState");
        not_available(inv);
    });
    for (const char* name : {"delete_music_file", "delete_folder", "show_in_folder"}) {
        t.sync(name, [](Invocation& inv) -> Reply {
            inv.arg<std::string>("path");
            not_available(inv);
        });
    }
    t.sync("open_external_program", [](Invocation& inv) -> Reply {
        inv.arg<std::string>("path");
        inv.arg<std::vector<std::string>>("args");
        not_available(inv);
    });
    t.sync("preview_rename", [](Invocation& inv) -> Reply {
        inv.arg<std::string>("rootPath");
        inv.arg<RenameConfig>("config");
        not_available(inv);
    });
    t.sync("apply_rename", [](Invocation& inv) -> Reply {
        inv.arg<std::vector<RenameOperation>>("operations");
        not_available(inv);
    });
}

}  // namespace tavro
