#pragma once
// libvips, opened at its first use: a start that converts no picture loads none of it (nor
// the image libraries behind it). Every call of ours into libvips goes through this table.
#include <vips/vips.h>

#include "support/dl/shared_library.h"

namespace tavro::image {

struct Library : dl::OneLibrary {
    Library() : OneLibrary(TAVRO_SONAME_VIPS) {}

    TAVRO_DL_SYMBOL(library, vips_version);
    TAVRO_DL_SYMBOL(library, vips_init);
    TAVRO_DL_SYMBOL(library, vips_avg);
    TAVRO_DL_SYMBOL(library, vips_block_untrusted_set);
    TAVRO_DL_SYMBOL(library, vips_cache_set_max);
    TAVRO_DL_SYMBOL(library, vips_cast);
    TAVRO_DL_SYMBOL(library, vips_colourspace);
    TAVRO_DL_SYMBOL(library, vips_error_clear);
    TAVRO_DL_SYMBOL(library, vips_extract_band);
    TAVRO_DL_SYMBOL(library, vips_foreign_find_load_buffer);
    TAVRO_DL_SYMBOL(library, vips_format_sizeof);
    TAVRO_DL_SYMBOL(library, vips_gifload_buffer);
    TAVRO_DL_SYMBOL(library, vips_gravity);
    TAVRO_DL_SYMBOL(library, vips_image_get_bands);
    TAVRO_DL_SYMBOL(library, vips_image_get_format);
    TAVRO_DL_SYMBOL(library, vips_image_get_height);
    TAVRO_DL_SYMBOL(library, vips_image_get_width);
    TAVRO_DL_SYMBOL(library, vips_image_guess_interpretation);
    TAVRO_DL_SYMBOL(library, vips_image_new_from_memory);
    TAVRO_DL_SYMBOL(library, vips_jpegload_buffer);
    TAVRO_DL_SYMBOL(library, vips_jpegsave_buffer);
    TAVRO_DL_SYMBOL(library, vips_pngload_buffer);
    TAVRO_DL_SYMBOL(library, vips_pngsave_buffer);
    TAVRO_DL_SYMBOL(library, vips_resize);
    TAVRO_DL_SYMBOL(library, vips_tiffload_buffer);
    TAVRO_DL_SYMBOL(library, vips_webpload_buffer);
};

// The table once libvips loaded, or null; dl::Opened<Library>::error() then tells why.
inline const Library* library() {
    return dl::Opened<Library>::get();
}

// The table, where libvips already started.
inline const Library& api() {
    return *library();
}

}  // namespace tavro::image
