#pragma once
// Whether an icon is installed where a tray host looks it up by name: the hicolor theme under
// the XDG data folders.
#include <functional>
#include <string>

namespace tavro {

struct XdgDataFolders {
    const char* home = nullptr;       // $HOME
    const char* data_home = nullptr;  // $XDG_DATA_HOME
    const char* data_dirs = nullptr;  // $XDG_DATA_DIRS
};

// The name when <folder>/icons/hicolor/scalable/apps/<name>.svg exists in $XDG_DATA_HOME or
// one of $XDG_DATA_DIRS (each with its default when unset or empty; relative entries
// ignored), else empty.
std::string installed_icon_name(const std::string& name, const XdgDataFolders& folders,
                                const std::function<bool(const std::string&)>& exists);

// The same, from the environment and the disk.
std::string installed_icon_name(const std::string& name);

}  // namespace tavro
