#pragma once
// Cover pictures as the cache decodes them: the image library's formats, and BMP, which it
// would read only through a loader we refuse for untrusted files, through FFmpeg.
#include <string>
#include <string_view>

#include "support/vips/image.h"

namespace tavro {

// Reads the header only, as image::decode does, with the same caps; a BMP's pixels are
// decoded as well, once its declared size is within them.
image::Decoded decode_cover_image(std::string_view bytes);

// True when the file holds an accepted picture whose pixels all decode.
bool cover_file_decodes(const std::string& path);

}  // namespace tavro
