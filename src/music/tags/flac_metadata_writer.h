#pragma once
// The metadata blocks of a FLAC stream, read and written by ourselves: TagLib renders the
// Vorbis comments from a map, sorted by key and with the keys upper-cased, so a save through
// it would reorder every comment.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <taglib/tiostream.h>

namespace tavro::tags {

struct FlacBlock {
    unsigned type = 0;
    std::uint64_t at = 0;  // offset of the block's content (after its 4-byte header)
    std::uint32_t length = 0;
};

struct FlacMetadata {
    std::uint64_t start = 0;  // the first block's header, just after "fLaC"
    std::uint64_t end = 0;    // the first byte after the last block: the audio
    std::vector<FlacBlock> blocks;
};

inline constexpr unsigned kFlacPadding = 1;
inline constexpr unsigned kFlacVorbisComment = 4;

// The blocks of the stream's FLAC file ("fLaC" at the start or after an ID3v2 tag); none when
// they cannot be walked to their end.
std::optional<FlacMetadata> read_flac_metadata(TagLib::IOStream& stream);

// The new metadata with the first comment block's content replaced by `comments` (a block is
// added after STREAMINFO where there is none) and every other block kept in order; padding
// takes up the change where it can, else the metadata grows and ends with 1024 bytes of
// padding. None when a block would exceed the 16 MiB - 1 a FLAC block holds.
std::optional<std::string> render_flac_metadata(TagLib::IOStream& stream, const FlacMetadata& m,
                                                std::string_view comments);

}  // namespace tavro::tags
