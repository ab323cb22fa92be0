#include "base/path_normalizer.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "base/paths.h"

namespace tavro {

const std::optional<std::string>& PathNormalizer::folder(const std::string& written) {
    auto it = folders_.find(written);
    if (it != folders_.end()) return it->second;
    std::optional<std::string> resolved;
    std::unique_ptr<char, decltype(&std::free)> real(realpath(written.c_str(), nullptr),
                                                     &std::free);
    if (real) resolved = std::string(real.get());
    return folders_.emplace(written, std::move(resolved)).first->second;
}

std::string PathNormalizer::normalize(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return normalize_path(path);
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return normalize_path(path);
    std::string written = slash == std::string_view::npos ? std::string(".")
                          : slash == 0                    ? std::string("/")
                                                          : std::string(path.substr(0, slash));
    const auto& resolved = folder(written);
    if (!resolved) return normalize_path(path);
    std::string candidate = *resolved;
    if (candidate.back() != '/') candidate.push_back('/');
    candidate.append(name);
    struct stat st {};
    if (lstat(candidate.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return normalize_path(path);
    return candidate;
}

}  // namespace tavro
