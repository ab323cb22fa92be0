#include "music/utils.h"

#include <climits>
#include <cstdlib>
#include <memory>

namespace tavro {

std::string normalize_path(std::string_view path) {
    if (path.empty()) return std::string();
    std::string given(path);
    if (given.find('\0') != std::string::npos) return given;
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(given.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return given;
    return std::string(resolved.get());
}

bool is_supported_audio_extension(std::string_view ext) {
    static constexpr std::string_view kExtensions[] = {"aac", "aif", "aiff", "flac", "m4a", "m4b",
                                                       "mp3", "mp4", "oga",  "ogg",  "wav"};
    for (auto e : kExtensions) {
        if (e == ext) return true;
    }
    return false;
}

}  // namespace tavro
