#pragma once
// The cover reference handed to the system media controls.
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

// Trimmed; empty gives none. file://, http://, https:// and data: texts pass unchanged; an
// absolute local path becomes a percent-encoded file:// URI; anything else gives none.
std::optional<std::string> normalize_cover_url(std::string_view cover);

}  // namespace tavro
