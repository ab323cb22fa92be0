/*
 * Picks the embedded picture that stands for a song's cover. The file's tags become one list of
 * pictures per tag, in lookup order, and the choice is made on those lists alone. An unreadable
 * file and one without pictures both end as none.
 */
#include "music/covers_picture.h"

#include <variant>

#include "music/tags/tag_pickers.h"
#include "music/tags/tag_reader.h"

namespace tavro {

namespace {

// The known kinds by their standard text; any other MIME text as the tag stores it.
std::optional<std::string> mime_text(const tags::Picture& p) {
    switch (p.mime) {
        case tags::MimeType::None:
            return std::nullopt;
        case tags::MimeType::Png:
            return "image/png";
        case tags::MimeType::Jpeg:
            return "image/jpeg";
        case tags::MimeType::Tiff:
            return "image/tiff";
        case tags::MimeType::Bmp:
            return "image/bmp";
        case tags::MimeType::Gif:
            return "image/gif";
        case tags::MimeType::Other:
            return p.mime_text;
    }
    return std::nullopt;
}

}  // namespace

// A tag without pictures still adds an empty list, so callers must expect empty inner lists.
std::optional<TagPictures> read_song_pictures(const std::string& path) {
    auto read = tags::read_tagged_file(path, true);
    auto* file = std::get_if<tags::FileTags>(&read);
    if (!file) return std::nullopt;
    TagPictures out;
    for (const tags::Tag* tag : tags::ordered_tags(*file)) {
        std::vector<CoverPicture> pictures;
        for (const auto& p : tag->pictures) {
            pictures.push_back({p.data, mime_text(p), p.picture_type});
        }
        out.push_back(std::move(pictures));
    }
    return out;
}

// Two passes let a front cover in a later tag beat other pictures in an earlier one: types {0}
// then {4, 3} give the 3. Taking the lists by value lets the chosen bytes be moved out instead of
// copied.
std::optional<CoverPicture> choose_cover_picture(TagPictures tags) {
    for (auto& tag : tags) {
        for (auto& p : tag) {
            if (p.picture_type == 3) return std::move(p);
        }
    }
    for (auto& tag : tags) {
        if (!tag.empty()) return std::move(tag.front());
    }
    return std::nullopt;
}

std::optional<CoverPicture> read_song_cover_picture(const std::string& path) {
    auto tags = read_song_pictures(path);
    if (!tags) return std::nullopt;
    return choose_cover_picture(std::move(*tags));
}

}  // namespace tavro
