#pragma once
// Local files handed to the page (covers, background images) in the asset scope ("**":
// any absolute path of a regular file this user can read).
#include <optional>
#include <string>

namespace tavro {

struct AssetFile {
    std::string body;
    std::string mime;
};

// None when the path is not absolute, names no regular file, or cannot be read.
std::optional<AssetFile> read_asset_file(const std::string& path);

}  // namespace tavro
