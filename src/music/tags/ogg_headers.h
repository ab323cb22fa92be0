#pragma once
// The header packets of an Ogg Vorbis or Opus stream, read ourselves for a huge comment
// packet: TagLib assembles the packet whole and widens every entry. Here the packet is
// streamed; entries beyond kLargestDecodedItem are passed over without being held, and a
// picture is decoded from its base64 once, only when pictures are asked for.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "music/tags/byte_source.h"
#include "music/tags/file_tags.h"

namespace tavro::tags {

// The size of the first logical stream's comment packet (the second), walking page headers
// only; none when the pages do not hold it whole.
std::optional<std::uint64_t> ogg_comment_packet_size(ByteSource& src);

struct OggHeaders {
    std::string identification;  // the first packet's head
    std::uint64_t identification_size = 0;
    std::uint64_t comment_size = 0;
    std::uint64_t setup_size = 0;  // Vorbis's third packet
    // "KEY" and value in file order, picture entries excluded. A list whose layout breaks
    // keeps the entries before the break.
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<Picture> pictures;
};

// None when the pages do not hold the headers or they are not the type's.
std::optional<OggHeaders> read_ogg_headers(ByteSource& src, FileType type, bool read_pictures);

// Length and bitrates as TagLib works them out: from the identification header and the
// granule positions of the file's first and last pages.
AudioProperties ogg_properties(ByteSource& src, const OggHeaders& headers, FileType type);

}  // namespace tavro::tags
