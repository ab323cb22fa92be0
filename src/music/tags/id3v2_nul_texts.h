#pragma once
// TagLib ends a decoded text at its first NUL, so the text of a USLT or COMM frame that starts
// with NULs comes out empty. These read such texts past the NULs from the tag's own bytes.
#include <optional>
#include <string>
#include <string_view>

#include <taglib/id3v2tag.h>
#include <taglib/tiostream.h>

namespace tavro::taglib {

// True when some USLT or COMM frame of the tag has an empty text (the only frames to mend).
bool has_empty_text_frames(const TagLib::ID3v2::Tag& tag);

// Gives each such frame the text that follows the NULs in its bytes in `raw` (the whole tag:
// header, frames, padding), matched by frame name, language and description.
void mend_nul_led_texts(TagLib::ID3v2::Tag& tag, std::string_view raw);

// The ID3v2 tag at the start of the stream, header to footer; none without one.
std::optional<std::string> leading_id3v2_bytes(TagLib::IOStream& stream);

// The mend for `tag` when it is the stream's leading tag (MP3, FLAC) and holds a frame to mend;
// the tag's bytes are read again only then.
void mend_leading_tag(TagLib::ID3v2::Tag* tag, TagLib::IOStream& stream);

}  // namespace tavro::taglib
