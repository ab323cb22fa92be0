#include "music/scanner/parse_audio_paths.h"

#include <sys/stat.h>

#include <filesystem>
#include <unordered_set>

#include "base/regular_file.h"
#include "base/utf8.h"
#include "music/scanner/parser.h"
#include "music/utils.h"
#include "support/icu/unicode_text.h"

namespace tavro {

std::vector<SongRecord> parse_audio_paths(std::vector<std::string> paths) {
    std::vector<SongRecord> out;
    std::unordered_set<std::string> seen;
    for (auto& text : paths) {
        // Skipped as a missing path: the system would read it only up to the NUL.
        if (has_nul_byte(text)) continue;
        std::string normalized = normalize_path(text);
        if (normalized.empty()) continue;
        if (!seen.insert(normalized).second) continue;
        // A name that is not UTF-8 cannot be named again by the front end.
        if (!is_valid_utf8(normalized)) continue;
        struct stat st {};
        if (::stat(normalized.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        std::filesystem::path path(normalized);
        std::string ext = path.extension().string();
        if (ext.size() < 2) continue;
        ext = ascii_lower(ext.substr(1));
        if (!is_supported_audio_extension(ext)) continue;
        if (auto record = parse_audio_file(path, normalized, ext))
            out.push_back(std::move(*record));
    }
    return out;
}

}  // namespace tavro
