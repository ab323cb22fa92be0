#include "host/asset_files.h"

#include "host/mime.h"

namespace tavro {

namespace {
constexpr std::uint64_t kMaxAsset = 256 * 1024 * 1024;
}

std::optional<AssetFile> read_asset_file(const std::string& path) {
    if (path.empty() || path[0] != '/') return std::nullopt;
    FileBytes read = read_regular_file(path, kMaxAsset);
    if (!read) return std::nullopt;
    return AssetFile{std::move(read.bytes), mime_type_for(path)};
}

std::optional<OpenedAsset> open_asset_file(const std::string& path) {
    if (path.empty() || path[0] != '/') return std::nullopt;
    OpenedFile file = open_regular_file(path);
    if (!file) return std::nullopt;
    return OpenedAsset{std::move(file), mime_type_for(path)};
}

}  // namespace tavro
