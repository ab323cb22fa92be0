#pragma once
// The field pickers over a FileTags: lookup order, keys per field, embedded lyrics.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "music/tags/file_tags.h"

namespace tavro::tags {

struct BasicTagFields {
    std::optional<std::string> title, artist, album, album_artist;
};

struct DetailTagFields {
    std::optional<std::string> genre, year, track_number, disc_number, comment;
};

struct EmbeddedLyrics {
    std::string text;
    ItemKey item_key = ItemKey::Lyrics;
    std::string custom_key;  // when item_key is Custom
    std::string description;
    TagType tag_type = TagType::ID3v2;
};

// ID3v2 first, then the file type's primary tag, then RIFF INFO, then the rest in file order.
std::vector<const Tag*> ordered_tags(const FileTags& file);

std::optional<std::string> find_tag_text(const Tag& tag, std::initializer_list<ItemKey> keys,
                                         std::initializer_list<std::string_view> custom_names);

BasicTagFields read_basic_tag_fields(const FileTags& file);
DetailTagFields read_detail_tag_fields(const FileTags& file);
std::optional<EmbeddedLyrics> read_embedded_lyrics(const FileTags& file);

// '+' and digits only, fitting in 32 bits; '07' gives '7'.
std::optional<std::string> numeric_text(std::string_view text);

}  // namespace tavro::tags
