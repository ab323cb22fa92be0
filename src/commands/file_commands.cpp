// File-management and toolbox commands.
#include <cstdio>

#include "commands/path_args.h"
#include "commands/register.h"
#include "database/database.h"
#include "host/command_records.h"
#include "music/files/create_folder.h"
#include "music/files/delete_entries.h"
#include "music/files/external_programs.h"
#include "music/files/song_moves.h"
#include "platform/file_manager.h"
#include "platform/services.h"
#include "toolbox/rename_apply.h"
#include "toolbox/rename_preview.h"

namespace tavro {

namespace {

std::shared_ptr<Launcher> host_launcher(Invocation& inv) {
    auto services = inv.app().state().try_get<PlatformServices>();
    if (services && services->launcher) return services->launcher;
    return std::make_shared<SpawnLauncher>();
}

std::function<bool(const std::string&)> host_file_manager(Invocation& inv) {
    auto services = inv.app().state().try_get<PlatformServices>();
    if (services && services->show_items) return services->show_items;
    return [](const std::string& uri) { return file_manager_show_items({uri}); };
}

}  // namespace

void register_file_commands(CommandTable& t) {
    t.sync("create_folder", [](Invocation& inv) -> Reply {
        auto parent = inv.path_arg("parentPath");
        auto name = inv.arg<std::string>("folderName");
        return Reply::value(create_folder(parent, name));
    });
    // The single moves are blocking jobs too: a file may be copied to another file system, and
    // a moved folder carries the rows and listens of every song below it.
    t.job("move_music_file", [](Invocation& inv) -> Job {
        auto old_path = inv.path_arg("oldPath");
        auto new_path = inv.path_arg("newPath");
        auto db = inv.state<DbState>("dbState");
        return [db, old_path, new_path]() -> Reply {
            move_music_file(*db, old_path, new_path);
            return Reply::null();
        };
    });
    t.job("move_file_to_folder", [](Invocation& inv) -> Job {
        auto source = inv.path_arg("sourcePath");
        auto folder = inv.path_arg("targetFolder");
        auto db = inv.state<DbState>("dbState");
        return [db, source, folder]() -> Reply {
            move_file_to_folder(*db, source, folder);
            return Reply::null();
        };
    });
    // A blocking job: every file is a rename or a copy, then one transaction.
    t.job("batch_move_music_files", [](Invocation& inv) -> Job {
        auto paths = inv.arg<std::vector<std::string>>("paths");
        auto folder = inv.path_arg("targetFolder");
        auto db = inv.state<DbState>("dbState");
        return [db, paths = std::move(paths), folder]() -> Reply {
            return Reply::value(batch_move_music_files(*db, paths, folder));
        };
    });
    t.sync("delete_music_file", [](Invocation& inv) -> Reply {
        delete_music_file(inv.path_arg("path"));
        return Reply::null();
    });
    // A blocking job: a folder tree can hold many thousands of files.
    t.job("delete_folder", [](Invocation& inv) -> Job {
        auto path = inv.path_arg("path");
        return [path]() -> Reply {
            delete_folder(path);
            return Reply::null();
        };
    });
    // Answers at once; the file manager is asked on the blocking pool, as it may first have to
    // be started by the bus.
    t.sync("show_in_folder", [](Invocation& inv) -> Reply {
        auto path = inv.arg<std::string>("path");
        if (has_nul_byte(path)) return Reply::null();
        auto launcher = host_launcher(inv);
        auto show_items = host_file_manager(inv);
        inv.app().runtime().spawn_blocking([path, launcher, show_items](std::uint64_t) {
            show_in_folder(path, *launcher, show_items);
        });
        return Reply::null();
    });
    // The user chose this program, so it starts for real in every host.
    t.sync("open_external_program", [](Invocation& inv) -> Reply {
        auto program = inv.path_arg("path");
        auto args = inv.arg<std::vector<std::string>>("args");
        for (const auto& a : args) {
            if (has_nul_byte(a)) refuse_nul(inv, "args", "a program argument");
        }
        SpawnLauncher launcher;
        open_external_program(launcher, program, args);
        return Reply::null();
    });
    // Both rename commands are blocking jobs: the preview reads the tags of every song of a
    // folder, and the apply renames many files and then updates their stored paths.
    t.job("preview_rename", [](Invocation& inv) -> Job {
        auto root = inv.path_arg("rootPath");
        auto config = inv.arg<RenameConfig>("config");
        return [root, config]() -> Reply { return Reply::value(preview_rename(root, config)); };
    });
    t.job("apply_rename", [](Invocation& inv) -> Job {
        auto operations = inv.arg<std::vector<RenameOperation>>("operations");
        for (const auto& op : operations) {
            if (has_nul_byte(op.original_path)) refuse_nul(inv, "operations", "the path");
            if (has_nul_byte(op.new_name)) refuse_nul(inv, "operations", "a file name");
        }
        auto db = inv.state<DbState>("dbState");
        return [db, operations = std::move(operations)]() -> Reply {
            auto to_stderr = [](std::string_view line) {
                std::fwrite(line.data(), 1, line.size(), stderr);
                std::fflush(stderr);
            };
            return Reply::value(apply_rename(*db, operations, to_stderr));
        };
    });
}

}  // namespace tavro
