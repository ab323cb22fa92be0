// Feeds arbitrary bytes to our RIFF/WAVE walk and to the in-memory ID3v2 reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "music/tags/byte_source.h"
#include "music/tags/taglib_reader.h"
#include "music/tags/wave_fallback.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tavro::tags::MemorySource src(bytes);
    (void)tavro::tags::read_wave_fallback(src, true);
    if (auto c = tavro::taglib::parse_id3v2(bytes, true))
        (void)tavro::taglib::id3v2_to_tag(*c, true);
    return 0;
}
