#pragma once
#include <string>
#include <string_view>

namespace tavro {

// The folder and one name with one '/' between them (none added after a trailing '/').
inline std::string join_path(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

}  // namespace tavro
