/*
 * Hands songs and folders to other programs through a launcher. Showing an item tries the file
 * manager callback first and falls back to opening the parent folder, with failures only printed.
 * Starting a user's program instead reports failure to the caller as CommandError.
 */
#include "music/files/external_programs.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "base/errors.h"
#include "platform/file_manager.h"

namespace tavro {

namespace {

// The item as an absolute, lexically clean path (relative paths start at the working folder).
std::filesystem::path absolute_item(const std::string& path) {
    std::filesystem::path p(path);
    if (p.is_relative()) {
        std::error_code ec;
        auto here = std::filesystem::current_path(ec);
        // The empty path tells the caller that the working folder could not be read.
        if (ec) return {};
        p = here / p;
    }
    // Trailing slashes are cut because "/a/b/" would otherwise have "/a/b" as its parent, and the
    // fallback would open the item itself instead of "/a". The root keeps its slash.
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

void show_in_folder(const std::string& path, Launcher& launcher,
                    const std::function<bool(const std::string& uri)>& show_items) {
    if (path.find('\0') != std::string::npos) return;
    auto item = absolute_item(path);
    if (item.empty()) {
        std::fputs("Failed\n", stdout);
        std::fflush(stdout);
        return;
    }
    std::string uri = file_uri_of(item.string());
    if (!uri.empty() && show_items(uri)) return;
    std::string folder_uri = file_uri_of(item.parent_path().string());
    try {
        // Thrown so that a missing URI takes the same reporting path as a failed launch.
        if (folder_uri.empty()) throw std::runtime_error("the folder has no file URI");
        launcher.spawn({"xdg-open", folder_uri});
    } catch (const std::runtime_error& e) {
        std::fputs("Failed\n", stdout);
        std::fflush(stdout);
        // The command has answered already: the reason can only go to the log.
        std::fprintf(stderr,
                     "show_in_folder: no file manager answered on the session bus, and "
                     "xdg-open cannot start: %s\n",
                     e.what());
    }
}

void open_external_program(Launcher& launcher, const std::string& program,
                           const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    // The program comes first, as argv[0], followed by the arguments, hence the extra slot
    // reserved.
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    try {
        launcher.spawn(argv);
    } catch (const std::runtime_error& e) {
        throw CommandError(std::string("Failed to launch program: ") + e.what());
    }
}

}  // namespace tavro
