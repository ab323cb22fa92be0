/*
 * Maps a file type to the tag format treated as its main one, and a picture's MIME text to the
 * enum.
 */
#include "music/tags/file_tags.h"

#include "support/icu/unicode_text.h"

namespace tavro::tags {

TagType primary_tag_type(FileType type) {
    switch (type) {
        case FileType::AAC:
        case FileType::AIFF:
        case FileType::MPEG:
        case FileType::WAV:
            return TagType::ID3v2;
        case FileType::APE:
        case FileType::MPC:
        case FileType::WavPack:
            return TagType::APE;
        case FileType::FLAC:
        case FileType::Opus:
        case FileType::Vorbis:
        case FileType::Speex:
            return TagType::VorbisComments;
        case FileType::MP4:
            return TagType::MP4Ilst;
        // Custom has no format of its own and takes the ID3v2 default after the switch.
        case FileType::Custom:
            break;
    }
    return TagType::ID3v2;
}

MimeType mime_from_text(std::string_view mime) {
    if (mime.empty()) return MimeType::None;
    // Case is ignored but the spelling must match: "IMAGE/PNG" gives Png, while "image/jpg" gives
    // Other.
    std::string m = ascii_lower(mime);
    if (m == "image/png") return MimeType::Png;
    if (m == "image/jpeg") return MimeType::Jpeg;
    if (m == "image/tiff") return MimeType::Tiff;
    if (m == "image/bmp") return MimeType::Bmp;
    if (m == "image/gif") return MimeType::Gif;
    return MimeType::Other;
}

}  // namespace tavro::tags
