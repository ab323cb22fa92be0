/*
 * Opens the FFmpeg table on the first call and keeps the outcome, table or null, for later calls.
 */
#include "support/ffmpeg/library.h"

#include <cstdio>

namespace tavro::ffmpeg {

const Library* library() {
    static const Library* ready = [] {
        const Library* lib = dl::Opened<Library>::get();
        if (!lib) std::fprintf(stderr, "FFmpeg: %s\n", dl::Opened<Library>::error().c_str());
        return lib;
    }();
    return ready;
}

}  // namespace tavro::ffmpeg
