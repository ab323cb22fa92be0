#pragma once
// The cuts that spare a tag reader the items it would pass over anyway: an ID3v2 frame over
// kLargestDecodedItem at the start of an MPEG file becomes an empty undecoded frame of its
// kind (a picture stays when pictures are asked for), and where pictures are not asked for, a
// FLAC picture block or an MP4 cover atom larger than kLargeReadAllowance goes. The sizes
// around each cut are mended, so the file still reads as whole. Nothing is cut in a layout
// not walked here (unsynchronised or extended ID3v2 headers, 64-bit atom sizes, ...).
#include <string>
#include <vector>

#include "base/file_view.h"
#include "music/tags/byte_source.h"
#include "music/tags/file_tags.h"

namespace tavro::tags {

// Leaves `src` at its start.
std::vector<FileCut> huge_item_cuts(ByteSource& src, FileType type, bool read_pictures);
std::vector<FileCut> huge_item_cuts(const std::string& path, FileType type, bool read_pictures);

}  // namespace tavro::tags
