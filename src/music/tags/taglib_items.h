#pragma once
// How the reader names single TagLib items, shared with the lyrics writer so that the writer
// finds in TagLib's own tag exactly the item that the reader reported.
#include <string>

#include <taglib/id3v2frame.h>
#include <taglib/mp4item.h>

#include "music/tags/file_tags.h"

namespace tavro::taglib {

// The frame as the reader's item: key, custom key, description, kind and text (no picture).
tags::TagItem id3v2_frame_item(const TagLib::ID3v2::Frame& frame);

// The name an MP4 atom is known by: a freeform "----:mean:name" atom by its name.
std::string mp4_native_name(const std::string& atom_name);

// An MP4 item's value as the reader takes it (number pairs as "n/total"), and its kind.
std::string mp4_item_value(const std::string& atom_name, const TagLib::MP4::Item& item,
                           tags::ValueKind& kind);

}  // namespace tavro::taglib
