#pragma once
// zlib, wrapped once: inflating a zlib stream with a cap on the output.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::zlib {

// The inflated bytes of one complete zlib stream (bytes after its end are ignored), or nothing
// when the stream is broken, truncated, or would inflate to more than max_output bytes.
std::optional<std::string> inflate_bounded(std::string_view compressed, std::size_t max_output);

}  // namespace tavro::zlib
