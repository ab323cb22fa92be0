#include "platform/data_folder.h"

#include <cstdlib>

#include "base/errors.h"

namespace tavro {

std::filesystem::path app_data_dir(const std::string& identifier) {
    auto usable = [](const char* v) { return v && *v && v[0] == '/'; };
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (usable(xdg)) return std::filesystem::path(xdg) / identifier;
    const char* home = std::getenv("HOME");
    if (usable(home)) return std::filesystem::path(home) / ".local" / "share" / identifier;
    throw CommandError("unknown path");
}

}  // namespace tavro
