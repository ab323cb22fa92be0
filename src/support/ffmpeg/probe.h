#pragma once
// The container probe over libavformat: the first audio stream's description.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/file_view.h"

namespace tavro::ffmpeg {

struct StreamProbe {
    std::uint32_t duration_seconds = 0;  // rounded up
    std::uint32_t sample_rate = 0;
    std::optional<std::uint8_t> bits;
    std::optional<std::string> codec_name;  // the registry's short name, as registered
};

// None when the file cannot be opened or probed or has no audio stream. `path` is opened by
// us; libavformat reads through our I/O only and may open nothing else. With `header_only`,
// packets are not read to complete the description (the caller has duration and rate).
// `demuxer` names the container when the caller has recognised it from the file's content
// (libavformat's short name; some demuxers open files of another kind, so it is no guess);
// the file is probed as usual when that demuxer finds no audio stream in it. With `cuts`, the
// file is read as a FileView with them.
std::optional<StreamProbe> probe_audio_stream(const std::string& path, bool header_only = false,
                                              const char* demuxer = nullptr,
                                              std::vector<FileCut> cuts = {});

}  // namespace tavro::ffmpeg
