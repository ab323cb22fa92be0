/*
 * Opens a file for sending, turning away relative paths before the disk is touched, and picks its
 * type from the path.
 */
#include "host/asset_files.h"

#include "host/mime.h"

namespace tavro {

std::optional<OpenedAsset> open_asset_file(const std::string& path) {
    if (path.empty() || path[0] != '/') return std::nullopt;
    OpenedFile file = open_regular_file(path);
    if (!file) return std::nullopt;
    return OpenedAsset{std::move(file), mime_type_for(path)};
}

}  // namespace tavro
