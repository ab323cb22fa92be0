#pragma once
// Our own walk over a RIFF/WAVE file: a leading ID3v2 block, INFO lists and "id3 " chunks.
#include <functional>
#include <string>
#include <string_view>

#include "music/tags/byte_source.h"
#include "music/tags/file_tags.h"

namespace tavro::tags {

struct RiffVisitor {
    std::function<void(std::string_view)> leading_id3;  // the whole block, header included
    std::function<void(Tag)> info;                      // only called with at least one item
    std::function<void(std::string_view)> id3_chunk;
};

struct RiffWalk {
    bool failed = false;         // a read error other than end of file: nothing may be used
    bool riff_at_start = false;  // "RIFF....WAVE" at offset 0
    bool found_tag_chunks = false;
};

RiffWalk walk_riff_wave(ByteSource& src, const RiffVisitor& visit);

// Sub-chunks of a LIST body that begins with "INFO", in file order.
Tag read_info_list(std::string_view body);

}  // namespace tavro::tags
