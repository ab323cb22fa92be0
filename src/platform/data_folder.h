#pragma once
#include <filesystem>
#include <string>

namespace tavro {

// $XDG_DATA_HOME/<identifier>, else $HOME/.local/share/<identifier>. An empty or relative
// XDG_DATA_HOME is ignored. Throws CommandError("unknown path") with no usable HOME.
std::filesystem::path app_data_dir(const std::string& identifier);

}  // namespace tavro
