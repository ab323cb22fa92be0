#pragma once
// The normal form of many paths in one call. realpath reads every component of every path
// (one readlink each, from the root); songs share their folders, so each folder is resolved
// once per call, from its resolved parent and one lstat, and only the last component is
// checked, by lstat. Anything that lstat cannot settle (a link, a missing file, a name such
// as "..") takes realpath's full walk, so the answer is always normalize_path's.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tavro {

class PathNormalizer {
  public:
    // The same text as normalize_path(path).
    std::string normalize(std::string_view path);

  private:
    // The canonical form of a folder as written, or none when realpath fails.
    const std::optional<std::string>& folder(const std::string& written);

    std::unordered_map<std::string, std::optional<std::string>> folders_;
};

}  // namespace tavro
