// File-management and toolbox commands.
#include "commands/register.h"
#include "database/database.h"
#include "host/command_records.h"
#include "music/files/create_folder.h"
#include "music/files/delete_entries.h"
#include "music/files/external_programs.h"
#include "music/files/song_moves.h"
#include "platform/file_manager.h"
#include "platform/services.h"

namespace tavro {

namespace {

bool holds_nul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

[[noreturn]] void refuse_nul(const Invocation& inv, std::string_view key, std::string_view what) {
    throw CommandError(
        fmt::format("invalid args `{}` for command `{}`: {} cannot hold a NUL character", key,
                    inv.command(), what));
}

// A path argument; a NUL would cut the name short at the system call, so it is refused.
std::string path_arg(Invocation& inv, std::string_view key) {
    auto path = inv.arg<std::string>(key);
    if (holds_nul(path)) refuse_nul(inv, key, "a path");
    return path;
}

std::shared_ptr<Launcher> host_launcher(Invocation& inv) {
    auto services = inv.app().state().try_get<PlatformServices>();
    if (services && services->launcher) return services->launcher;
    return std::make_shared<SpawnLauncher>();
}

}  // namespace

void register_file_commands(CommandTable& t) {
    t.sync("create_folder", [](Invocation& inv) -> Reply {
        auto parent = path_arg(inv, "parentPath");
        auto name = inv.arg<std::string>("folderName");
        return Reply::value(create_folder(parent, name));
    });
    // The single moves are blocking jobs too: a file may be copied to another file system, and
    // a moved folder carries the rows and listens of every song below it.
    t.job("move_music_file", [](Invocation& inv) -> Job {
        auto old_path = path_arg(inv, "oldPath");
        auto new_path = path_arg(inv, "newPath");
        auto db = inv.state<DbState>("dbState");
        return [db, old_path, new_path]() -> Reply {
            move_music_file(*db, old_path, new_path);
            return Reply::null();
        };
    });
    t.job("move_file_to_folder", [](Invocation& inv) -> Job {
        auto source = path_arg(inv, "sourcePath");
        auto folder = path_arg(inv, "targetFolder");
        auto db = inv.state<DbState>("dbState");
        return [db, source, folder]() -> Reply {
            move_file_to_folder(*db, source, folder);
            return Reply::null();
        };
    });
    // A blocking job: every file is a rename or a copy, then one transaction.
    t.job("batch_move_music_files", [](Invocation& inv) -> Job {
        auto paths = inv.arg<std::vector<std::string>>("paths");
        auto folder = path_arg(inv, "targetFolder");
        auto db = inv.state<DbState>("dbState");
        return [db, paths = std::move(paths), folder]() -> Reply {
            return Reply::value(batch_move_music_files(*db, paths, folder));
        };
    });
    t.sync("delete_music_file", [](Invocation& inv) -> Reply {
        delete_music_file(path_arg(inv, "path"));
        return Reply::null();
    });
    // A blocking job: a folder tree can hold many thousands of files.
    t.job("delete_folder", [](Invocation& inv) -> Job {
        auto path = path_arg(inv, "path");
        return [path]() -> Reply {
            delete_folder(path);
            return Reply::null();
        };
    });
    // Answers at once; the file manager is asked on the blocking pool, as it may first have to
    // be started by the bus.
    t.sync("show_in_folder", [](Invocation& inv) -> Reply {
        auto path = inv.arg<std::string>("path");
        if (holds_nul(path)) return Reply::null();
        auto launcher = host_launcher(inv);
        inv.app().runtime().spawn_blocking([path, launcher](std::uint64_t) {
            show_in_folder(path, *launcher,
                           [](const std::string& uri) { return file_manager_show_items({uri}); });
        });
        return Reply::null();
    });
    // The user chose this program, so it starts for real in every host.
    t.sync("open_external_program", [](Invocation& inv) -> Reply {
        auto program = path_arg(inv, "path");
        auto args = inv.arg<std::vector<std::string>>("args");
        for (const auto& a : args) {
            if (holds_nul(a)) refuse_nul(inv, "args", "a program argument");
        }
        SpawnLauncher launcher;
        open_external_program(launcher, program, args);
        return Reply::null();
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
