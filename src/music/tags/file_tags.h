#pragma once
// The tag model every reader of tags works on: tags in file order, items in item order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::tags {

enum class FileType {
    AAC,
    AIFF,
    APE,
    FLAC,
    MPEG,
    MP4,
    MPC,
    Opus,
    Vorbis,
    Speex,
    WAV,
    WavPack,
    Custom
};

enum class TagType { APE, ID3v1, ID3v2, MP4Ilst, VorbisComments, RiffInfo, AiffText };

// The generic keys this program looks up; everything else is kept as a custom key.
enum class ItemKey {
    Custom,
    TrackTitle,
    TrackArtist,
    AlbumTitle,
    OriginalAlbumTitle,
    AlbumArtist,
    Performer,
    Composer,
    RecordingDate,
    Year,
    TrackNumber,
    DiscNumber,
    Genre,
    Comment,
    Description,
    Lyrics,
};

enum class ValueKind { Text, Locator, Binary };

struct TagItem {
    ItemKey key = ItemKey::Custom;
    std::string custom_key;  // the native name, when key is Custom
    ValueKind kind = ValueKind::Text;
    std::string value;  // UTF-8 text, or raw bytes for Binary
    std::string description;
    std::string language = "XXX";

    bool is_textual() const { return kind != ValueKind::Binary; }
};

enum class MimeType { None, Png, Jpeg, Tiff, Bmp, Gif, Other };

struct Picture {
    std::string data;
    MimeType mime = MimeType::None;
    std::string mime_text;  // as stored; used for Other
    int picture_type = 0;   // ID3v2 numbering; 3 is the front cover
    std::optional<std::string> description;
};

struct Tag {
    TagType type = TagType::ID3v2;
    std::vector<TagItem> items;
    std::vector<Picture> pictures;

    const TagItem* first(ItemKey key) const {
        for (const auto& item : items) {
            if (item.key == key) return &item;
        }
        return nullptr;
    }
};

struct AudioProperties {
    std::uint64_t duration_seconds = 0;
    std::uint32_t duration_nanos = 0;
    std::optional<std::uint32_t> overall_bitrate;
    std::optional<std::uint32_t> audio_bitrate;
    std::optional<std::uint32_t> sample_rate;
    std::optional<std::uint8_t> bit_depth;
    std::optional<std::uint8_t> channels;
    std::optional<std::uint32_t> channel_mask;
};

struct FileTags {
    FileType file_type = FileType::WAV;
    std::string custom_type_name;
    std::vector<Tag> tags;
    AudioProperties properties;
    // The tags were decoded by our own WAVE reader because TagLib refused the file.
    bool read_by_wave_fallback = false;
    // The type was recognised from the file's first bytes, not taken from its extension.
    bool type_from_content = false;
};

TagType primary_tag_type(FileType type);
MimeType mime_from_text(std::string_view mime);

}  // namespace tavro::tags
