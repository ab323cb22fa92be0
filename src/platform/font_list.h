#pragma once
// The installed font families for the font choices: cleaned, sorted by UTF-8 bytes, unique.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

// Trim, drop leading '@', trim, cut a trailing " (...)" suffix at its last " (", trim.
std::string clean_font_name(std::string_view raw);

// Reads the raw names (throws on failure) and returns the cleaned set in byte order.
using FontNameSource = std::function<std::vector<std::string>()>;
std::vector<std::string> collect_system_fonts(const FontNameSource& source);

// The source of this machine: fontconfig's family names.
FontNameSource fontconfig_font_source();

}  // namespace tavro
