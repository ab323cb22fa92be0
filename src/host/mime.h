#pragma once
#include <string>

namespace tavro {

// The bridge's JSON answers. cpp-httplib compresses a bare "application/json" (and every
// "text/" type) with Brotli at its default quality, which takes seconds for a large song
// list; over loopback compression gains nothing, and these forms are left alone.
inline constexpr const char* kJsonContentType = "application/json; charset=utf-8";

// The content type of a file by its extension.
std::string mime_type_for(const std::string& path);

}  // namespace tavro
