/*
 * Finds or builds the cached cover image of a song, as a thumbnail or at full size. Both paths
 * first try the song's ref, which spares reading the song at all. Failing that, they take the
 * embedded or related picture and name the image after the hash of its bytes, so songs with
 * identical pictures share one file. The ref is written only once a usable image exists, whether
 * reused or newly saved.
 */
#include "music/covers_build.h"

#include <algorithm>
#include <cmath>

#include "music/cover_image.h"
#include "music/covers_picture.h"
#include "music/covers_store.h"

namespace tavro {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFullCoverExtensions[] = {"jpg", "png", "webp", "gif", "bmp"};

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

// Looks at the entry itself without following a link, so a dangling link counts as existing and
// can be cleared away.
bool exists_entry(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

std::optional<std::string> finish(const fs::path& ref, std::optional<std::string> written) {
    if (written) write_cover_ref(ref, *written);
    return written;
}

}  // namespace

// The smaller ratio wins, so 1600 x 900 in an 800 box becomes 800 x 450. A side that would round
// to 0, as for 3000 x 1, is held at 1.
std::pair<int, int> fit_into_box(int width, int height, int box_w, int box_h) {
    if (width == box_w && height == box_h) return {width, height};
    double scale =
        std::min(static_cast<double>(box_w) / width, static_cast<double>(box_h) / height);
    auto side = [&](int v) {
        return std::max(1, static_cast<int>(std::round(static_cast<double>(v) * scale)));
    };
    return {side(width), side(height)};
}

std::optional<std::string> get_or_create_thumbnail(const std::string& song_path,
                                                   const fs::path& dir) {
    fs::path ref = dir / thumbnail_ref_name(song_cover_key(song_path));
    if (auto hit = resolve_cover_ref(dir, ref)) return hit;

    auto picture = read_song_cover_picture(song_path);
    if (!picture) return std::nullopt;
    fs::path target = dir / thumbnail_image_name(sha256_hex(picture->data));
    if (is_nonempty_file(target)) {
        write_cover_ref(ref, target);
        return target.string();
    }
    // Something is there but is not a usable file, an empty one for instance; it is cleared before
    // the new image is saved.
    if (exists_entry(target)) remove_quietly(target);

    auto d = decode_cover_image(picture->data);
    if (!d.image) return std::nullopt;
    const image::Image* decoded = &*d.image;
    auto [w, h] = fit_into_box(decoded->width(), decoded->height(), kThumbnailEdge, kThumbnailEdge);
    // Twice the target at least, so the filtered resize still does the last step.
    image::Image source = image::shrink_on_load(*decoded, 2 * w, 2 * h);
    auto scaled = image::resize(source, w, h, image::Kernel::Triangle);
    if (!scaled) return std::nullopt;
    return finish(ref, save_image_atomically(*scaled, ImageFormat::Jpeg, target));
}

std::optional<std::string> get_or_create_full_cover(const std::string& song_path,
                                                    const fs::path& dir) {
    fs::path ref = dir / full_cover_ref_name(song_cover_key(song_path));
    if (auto hit = resolve_cover_ref(dir, ref)) return hit;

    auto picture = read_song_cover_picture(song_path);
    if (!picture) return std::nullopt;
    std::string base = full_cover_base_name(sha256_hex(picture->data));
    auto named = [&](std::string_view ext) { return dir / (base + "." + std::string(ext)); };

    // The extension cannot be told from the hash, since a picture may have been stored as PNG
    // instead of its own format. The first non-empty file in list order is taken.
    for (const char* ext : kFullCoverExtensions) {
        fs::path p = named(ext);
        if (!exists_entry(p)) continue;
        if (is_nonempty_file(p)) {
            write_cover_ref(ref, p);
            return p.string();
        }
        remove_quietly(p);
    }
    for (const char* ext : kFullCoverExtensions) {
        fs::path p = named(ext);
        if (exists_entry(p) && !cover_file_decodes(p.string())) remove_quietly(p);
    }

    auto ext = extension_for_mime(picture->mime);
    // Stores the picture's bytes unchanged, which is possible only when its MIME type maps to an
    // extension.
    auto copy_bytes = [&]() -> std::optional<std::string> {
        if (!ext) return std::nullopt;
        return write_bytes_atomically(picture->data, named(*ext));
    };
    auto d = decode_cover_image(picture->data);
    // A refused picture (a format we do not open, or over the size caps) is no cover, and
    // neither is one whose header does not decode: nothing would show it.
    if (!d.image) return std::nullopt;
    const image::Image* decoded = &*d.image;

    std::optional<std::string> written;
    // Only a side above the limit causes scaling: 800 x 800 is left alone, and smaller covers are
    // not enlarged as thumbnails are.
    if (decoded->width() > kFullCoverLimit || decoded->height() > kFullCoverLimit) {
        auto [w, h] =
            fit_into_box(decoded->width(), decoded->height(), kFullCoverLimit, kFullCoverLimit);
        auto scaled = image::resize(*decoded, w, h, image::Kernel::Lanczos3);
        if (scaled) written = save_image_atomically(*scaled, ImageFormat::Png, named("png"));
        // Pixels that fail to decode past the header count as a picture that does not decode.
        if (!scaled || !written) written = copy_bytes();
    } else if (ext) {
        // Within the limit the original bytes are kept, avoiding a second encoding; only a picture
        // of unmapped type is saved as PNG.
        written = copy_bytes();
    } else {
        written = save_image_atomically(*decoded, ImageFormat::Png, named("png"));
    }
    return finish(ref, std::move(written));
}

}  // namespace tavro
