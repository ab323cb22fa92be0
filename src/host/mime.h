#pragma once
#include <string>

namespace tavro {

// The content type of a file by its extension.
std::string mime_type_for(const std::string& path);

}  // namespace tavro
