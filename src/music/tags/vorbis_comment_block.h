#pragma once
// The raw Vorbis comment block, read ourselves so that comments keep their file order.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "music/tags/byte_source.h"
#include "music/tags/file_tags.h"

namespace tavro::tags {

// vendor, count, then "KEY=value" entries; none when the block is malformed. Entries beyond
// kLargestDecodedItem are passed over.
std::optional<std::vector<std::pair<std::string, std::string>>> parse_vorbis_comment_block(
    std::string_view block);

// A comment block as stored: the entries in file order (malformed ones included, so that a
// save keeps them) and the bytes after the list (Vorbis's framing bit, Opus's padding).
struct VorbisCommentList {
    std::string vendor;
    std::vector<std::string> entries;  // "KEY=value", the key's letter case as stored
    std::string tail;
};
std::optional<VorbisCommentList> split_vorbis_comment_block(std::string_view block);
// None when an entry or the count does not fit the block's 32-bit lengths.
std::optional<std::string> join_vorbis_comment_block(const VorbisCommentList& list);

// The VORBIS_COMMENT metadata block of a FLAC file (after an optional ID3v2 tag), read from
// the start of the source.
std::optional<std::string> read_flac_comment_block(ByteSource& src);

// The comment block inside the second Ogg packet of a Vorbis, Opus or Speex stream, as a view
// into the packet.
std::optional<std::string_view> ogg_comment_block(std::string_view packet, FileType type);

}  // namespace tavro::tags
