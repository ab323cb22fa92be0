#pragma once
// TagLib, wrapped once: per-format reading into the FileTags model, and ID3v2 from memory.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "music/tags/byte_source.h"
#include "music/tags/file_tags.h"

namespace tavro::taglib {

// One ID3v2 frame as TagLib decoded it.
struct Id3Frame {
    std::string id;  // "TIT2", "COMM", ...
    std::string text;
    std::string description;
    std::string language;
    tags::ValueKind kind = tags::ValueKind::Text;
    std::optional<tags::Picture> picture;  // APIC frames
};

struct Id3v2Contents {
    std::vector<Id3Frame> frames;  // in file order
    unsigned year = 0;             // TYER/TDRC as TagLib reads it
};

// None when the bytes are not an ID3v2 tag.
std::optional<Id3v2Contents> parse_id3v2(std::string_view bytes, bool read_pictures);

// Every frame of the contents as an item (pictures when asked, moved out of the contents).
tags::Tag id3v2_to_tag(Id3v2Contents contents, bool read_pictures);

struct ReadResult {
    std::optional<tags::FileTags> file;
    std::string error;
    bool taglib_found_tags = false;  // for WAV: whether TagLib itself saw any tag
};

// Reads the open file as `type` with TagLib and converts its tags and properties. WAV files
// give only their properties; their tag chunks are read by our own RIFF walk. `path` only
// names the stream.
ReadResult read_with_taglib(tags::FileSource& src, const std::string& path, tags::FileType type,
                            bool read_pictures);

// An Ogg Vorbis or Opus file read without TagLib, as read_with_taglib reads one whose comment
// packet is larger than kLargeReadAllowance; when the headers cannot be read, an error and
// read_with_taglib keeps to TagLib.
ReadResult read_ogg_streamed(tags::ByteSource& src, tags::FileType type, bool read_pictures);

}  // namespace tavro::taglib
