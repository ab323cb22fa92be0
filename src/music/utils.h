#pragma once
// The path normal form and the path helpers that every subsystem shares.
#include <string>
#include <string_view>

namespace tavro {

// An existing path: its canonical absolute form (links resolved, no trailing '/').
// A missing path: the text as given.
std::string normalize_path(std::string_view path);

// The extensions treated as songs; the caller lower-cases first.
bool is_supported_audio_extension(std::string_view ext);

}  // namespace tavro
