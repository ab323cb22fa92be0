#include "music/covers_picture.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cctype>

namespace tavro {

namespace {

std::string lower_extension(const std::string& path) {
    auto slash = path.find_last_of('/');
    auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

std::optional<std::string> mime_of(const TagLib::String& s) {
    if (s.isEmpty()) return std::nullopt;
    return s.to8Bit(true);
}

std::vector<CoverPicture> id3v2_pictures(TagLib::ID3v2::Tag* tag) {
    std::vector<CoverPicture> out;
    if (!tag) return out;
    for (auto* frame : tag->frameList("APIC")) {
        auto* apic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (!apic) continue;
        const auto& d = apic->picture();
        out.push_back({std::string(d.data(), d.size()), mime_of(apic->mimeType()),
                       static_cast<int>(apic->type())});
    }
    return out;
}

std::vector<CoverPicture> flac_pictures(const TagLib::List<TagLib::FLAC::Picture*>& list) {
    std::vector<CoverPicture> out;
    for (auto* p : list) {
        const auto& d = p->data();
        out.push_back(
            {std::string(d.data(), d.size()), mime_of(p->mimeType()), static_cast<int>(p->type())});
    }
    return out;
}

}  // namespace

// Until the shared tag reader is in place: ID3v2 pictures of MP3 files and the picture
// blocks of FLAC files, in lookup order.
std::optional<TagPictures> read_song_pictures(const std::string& path) {
    std::string ext = lower_extension(path);
    TagPictures tags;
    if (ext == "mp3") {
        TagLib::MPEG::File f(path.c_str(), false);
        if (!f.isValid()) return std::nullopt;
        if (f.hasID3v2Tag()) tags.push_back(id3v2_pictures(f.ID3v2Tag()));
        return tags;
    }
    if (ext == "flac") {
        TagLib::FLAC::File f(path.c_str(), false);
        if (!f.isValid()) return std::nullopt;
        if (f.hasID3v2Tag()) tags.push_back(id3v2_pictures(f.ID3v2Tag()));
        tags.push_back(flac_pictures(f.pictureList()));
        return tags;
    }
    return std::nullopt;
}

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
