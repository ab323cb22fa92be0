/*
 * Looks for an application icon as an SVG file in the hicolor theme of each XDG data folder.
 * data_folders turns the three environment values into an ordered list, the user's folder first,
 * and installed_icon_name returns the name at the first hit or an empty string. The disk check is
 * passed in as a function, so the search itself touches no files.
 */
#include "platform/icon_theme.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

namespace tavro {

namespace {

bool usable(std::string_view folder) {
    return !folder.empty() && folder.front() == '/';
}

std::vector<std::string> data_folders(const XdgDataFolders& f) {
    std::vector<std::string> out;
    if (f.data_home && usable(f.data_home)) {
        out.emplace_back(f.data_home);
    } else if (f.home && usable(f.home)) {
        out.push_back(std::string(f.home) + "/.local/share");
    }
    std::string_view dirs =
        f.data_dirs && *f.data_dirs ? f.data_dirs : "/usr/local/share/:/usr/share/";
    // Splits at colons: "/a::b:/c" gives "/a", "", "b" and "/c", of which usable keeps "/a" and
    // "/c".
    while (true) {
        auto colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        if (usable(dir)) out.emplace_back(dir);
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return out;
}

}  // namespace

std::string installed_icon_name(const std::string& name, const XdgDataFolders& folders,
                                const std::function<bool(const std::string&)>& exists) {
    for (std::string dir : data_folders(folders)) {
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        if (exists(dir + "/icons/hicolor/scalable/apps/" + name + ".svg")) return name;
    }
    return {};
}

std::string installed_icon_name(const std::string& name) {
    XdgDataFolders env{std::getenv("HOME"), std::getenv("XDG_DATA_HOME"),
                       std::getenv("XDG_DATA_DIRS")};
    return installed_icon_name(name, env, [](const std::string& path) {
        // The error_code overload makes an unreadable path count as not installed instead of
        // throwing.
        std::error_code ec;
        return std::filesystem::is_regular_file(path, ec);
    });
}

}  // namespace tavro
