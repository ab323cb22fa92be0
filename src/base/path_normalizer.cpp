#include "base/path_normalizer.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "base/paths.h"

namespace tavro {

namespace {

bool is_plain_component(std::string_view name) {
    return !name.empty() && name != "." && name != "..";
}

// Splits "a/b/c" into the folder as written ("a/b"; "/" for "/c"; "." for "c") and the last
// component ("c").
std::pair<std::string, std::string_view> split_last(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {".", path};
    return {slash == 0 ? std::string("/") : std::string(path.substr(0, slash)),
            path.substr(slash + 1)};
}

std::string joined(const std::string& folder, std::string_view name) {
    std::string out = folder;
    if (out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

std::optional<std::string> real_path(const std::string& written) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(written.c_str(), nullptr),
                                                     &std::free);
    if (!real) return std::nullopt;
    return std::string(real.get());
}

}  // namespace

// A folder below a resolved folder, reached by a plain name that is a real folder (not a link),
// is the parent's form plus the name; anything else takes realpath's full walk.
const std::optional<std::string>& PathNormalizer::folder(const std::string& written) {
    auto it = folders_.find(written);
    if (it != folders_.end()) return it->second;
    std::optional<std::string> resolved;
    auto [parent_written, name] = split_last(written);
    bool settled = false;
    if (is_plain_component(name)) {
        // References into an unordered_map stay valid while other entries are added.
        const auto& parent = folder(parent_written);
        if (parent) {
            auto candidate = joined(*parent, name);
            struct stat st {};
            if (lstat(candidate.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                resolved = std::move(candidate);
                settled = true;
            }
        }
    }
    if (!settled) resolved = real_path(written);
    return folders_.emplace(written, std::move(resolved)).first->second;
}

std::string PathNormalizer::normalize(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return normalize_path(path);
    auto [written, name] = split_last(path);
    if (!is_plain_component(name)) return normalize_path(path);
    const auto& resolved = folder(written);
    if (!resolved) return normalize_path(path);
    auto candidate = joined(*resolved, name);
    struct stat st {};
    if (lstat(candidate.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return normalize_path(path);
    return candidate;
}

}  // namespace tavro
