#pragma once
// The embedded picture that stands for a song's cover.
#include <optional>
#include <string>
#include <vector>

namespace tavro {

struct CoverPicture {
    std::string data;                 // the bytes exactly as the tag stores them
    std::optional<std::string> mime;  // as the tag declares it
    int picture_type = 0;             // ID3v2 numbering; 3 is the front cover
};

// The pictures of each tag, tags in lookup order; none when the file cannot be read.
using TagPictures = std::vector<std::vector<CoverPicture>>;
std::optional<TagPictures> read_song_pictures(const std::string& path);

// The first front cover in lookup order, else the first picture of the first tag that has any.
std::optional<CoverPicture> choose_cover_picture(TagPictures tags);

// Reads the file's tags and chooses.
std::optional<CoverPicture> read_song_cover_picture(const std::string& path);

}  // namespace tavro
