#pragma once
// Whether the machine has a device that draws for programs: a DRM node under /dev/dri.
#include <filesystem>

namespace tavro {

// A card or render node, openable or not; none when the folder is missing or cannot be read.
bool has_render_device(const std::filesystem::path& dri = "/dev/dri");

}  // namespace tavro
