#pragma once
// The music-specific path helpers; the generic path forms live in base/paths.h.
#include <string>
#include <string_view>
#include <vector>

#include "base/paths.h"

namespace tavro {

// The extensions treated as songs; the caller lower-cases first.
bool is_supported_audio_extension(std::string_view ext);

// The candidates that no folder of `roots` covers (is_path_under_folder), in their order.
std::vector<std::string> retain_paths_outside_roots(std::vector<std::string> candidates,
                                                    const std::vector<std::string>& roots);

}  // namespace tavro
