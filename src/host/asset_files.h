#pragma once
// Local files handed to the page (covers, background images) in the asset scope ("**":
// any absolute path of a regular file this user can read).
#include <optional>
#include <string>

#include "base/regular_file.h"

namespace tavro {

// The file opened to be sent from its descriptor, with its type; none when the path is not
// absolute, names no regular file, or cannot be opened.
struct OpenedAsset {
    OpenedFile file;
    std::string mime;
};
std::optional<OpenedAsset> open_asset_file(const std::string& path);

}  // namespace tavro
