/*
 * Stores cover images in one folder and finds them again through small ref files. A song key names
 * a ref, the ref's text is the bare name of an image in the same folder, and that image is named
 * from a separate picture key, so several refs can share one image. Refs and images are both
 * written to a temporary sibling first and then renamed into place. Lookups delete refs that no
 * longer lead to a usable image, so the next write starts afresh.
 */
#include "music/covers_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "host/app.h"
#include "music/cover_image.h"
#include "music/utils.h"
#include "support/openssl/sha256.h"

namespace tavro {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kJpegQuality = 75;

void append_be(std::string& out, std::uint64_t v, int bytes) {
    // Bytes from index 8 up are written as zero because shifting a 64-bit value by 64 or more is
    // undefined. With 16 bytes, the value 258 becomes fourteen zeros, then 1 and 2.
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(i >= 8 ? '\0' : static_cast<char>((v >> (8 * i)) & 0xff));
    }
}

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

// Writes through a buffered stream, then flushes and closes; false on any failure.
bool write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    bool ok = static_cast<bool>(out);
    out.close();
    return ok && !out.fail();
}

// Steps 4-6 shared by both atomic writers, once the temporary file is complete.
std::optional<std::string> publish(const fs::path& tmp, const fs::path& target) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) {
        // Only a target that decodes as a picture is kept, and then the new bytes are dropped
        // though the caller still gets the path. A damaged image, or an old ref, whose text is no
        // picture, is removed to make way.
        if (cover_file_decodes(target.string())) {
            remove_quietly(tmp);
            return target.string();
        }
        remove_quietly(target);
    }
    fs::rename(tmp, target, ec);
    if (!ec) return target.string();
    remove_quietly(tmp);
    // The rename can fail while another writer has put a good picture at the target, and that one
    // serves as well.
    if (cover_file_decodes(target.string())) return target.string();
    return std::nullopt;
}

}  // namespace

fs::path covers_dir_in(const fs::path& data_dir) {
    fs::path dir = data_dir / "covers";
    std::error_code ec;
    if (!fs::exists(fs::status(dir, ec))) fs::create_directories(dir, ec);
    return dir;
}

fs::path covers_dir(const App& app) {
    return covers_dir_in(app.data_dir());
}

std::string sha256_hex(std::string_view bytes) {
    return crypto::sha256_hex(bytes);
}

// Size and modification time are part of the hash, so an edited song gets a new key and its old
// ref is no longer found. When stat fails, the key rests on the path alone. The fixed widths of 8
// and 16 bytes are part of the key format, and changing them would orphan every stored ref.
std::string song_cover_key(std::string_view song_path) {
    std::string input = normalize_path(song_path);
    struct stat st {};
    if (::stat(input.c_str(), &st) == 0) {
        append_be(input, static_cast<std::uint64_t>(st.st_size), 8);
        // Times before 1970 count as zero, since a negative number of seconds would wrap in the
        // unsigned product.
        std::uint64_t ns = st.st_mtim.tv_sec < 0
                               ? 0
                               : static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000ull +
                                     static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
        append_be(input, ns, 16);
    }
    return sha256_hex(input);
}

// The edge length is part of the name, as in "<key>_thumb_150.ref", so changing kThumbnailEdge
// makes older thumbnails miss instead of being served at the wrong size. kFullCoverVersion does
// the same for full covers.
std::string thumbnail_ref_name(std::string_view key) {
    return fmt::format("{}_thumb_{}.{}", key, kThumbnailEdge, "ref");
}
std::string full_cover_ref_name(std::string_view key) {
    return fmt::format("{}_full_{}.{}", key, kFullCoverVersion, "ref");
}
std::string thumbnail_image_name(std::string_view picture) {
    return fmt::format("{}.jpg", fmt::format("{}_thumb_{}", picture, kThumbnailEdge));
}
// Carries no extension, unlike the thumbnail name, which always ends in ".jpg".
std::string full_cover_base_name(std::string_view picture) {
    return fmt::format("{}_full_{}", picture, kFullCoverVersion);
}

bool is_nonempty_file(const fs::path& path) {
    std::error_code ec;
    auto st = fs::status(path, ec);
    if (ec || !fs::is_regular_file(st)) return false;
    auto size = fs::file_size(path, ec);
    return !ec && size > 0;
}

std::optional<std::string> resolve_cover_ref(const fs::path& dir, const fs::path& ref_path) {
    std::ifstream in(ref_path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    // Invalid UTF-8 is a miss and the ref stays until a new one replaces it.
    std::string_view v = text;
    for (size_t i = 0; i < v.size();) {
        unsigned char c = static_cast<unsigned char>(v[i]);
        // The lead byte gives the sequence length: 0xC3 shifted right by 5 is 6, so two bytes. A
        // stray continuation byte such as 0x80 matches no case and gives 0.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > v.size()) return std::nullopt;
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(v[i + k]) >> 6) != 2) return std::nullopt;
        }
        i += n;
    }
    auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!v.empty() && is_space(v.front())) v.remove_prefix(1);
    while (!v.empty() && is_space(v.back())) v.remove_suffix(1);
    // The name is joined to the folder below, so anything but a plain file name is refused and its
    // ref deleted.
    if (v.empty() || !is_plain_file_name(v)) {
        remove_quietly(ref_path);
        return std::nullopt;
    }
    fs::path image = dir / std::string(v);
    if (is_nonempty_file(image)) return image.string();
    // The ref leads to a missing, empty or irregular image. Both go, because a leftover entry
    // under the image's name is of no use to later lookups.
    remove_quietly(ref_path);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(image, ec))) remove_quietly(image);
    return std::nullopt;
}

// Only the file name is stored, so refs stay valid when the data folder moves. The write's result
// is ignored: without a ref, the next lookup is just a miss.
void write_cover_ref(const fs::path& ref_path, const fs::path& image_path) {
    std::string name = image_path.filename().string();
    if (name.empty()) return;
    write_bytes_atomically(name, ref_path);
}

std::optional<std::string> write_bytes_atomically(std::string_view bytes, const fs::path& target) {
    fs::path tmp = temp_sibling_path(target);
    if (!write_file(tmp, bytes)) {
        remove_quietly(tmp);
        return std::nullopt;
    }
    return publish(tmp, target);
}

std::optional<std::string> save_image_atomically(const image::Image& img, ImageFormat format,
                                                 const fs::path& target) {
    auto encoded = format == ImageFormat::Jpeg ? image::encode_jpeg(img, kJpegQuality)
                                               : image::encode_png(img);
    if (!encoded) return std::nullopt;
    return write_bytes_atomically(*encoded, target);
}

std::optional<std::string> extension_for_mime(const std::optional<std::string>& mime) {
    if (!mime) return std::nullopt;
    const std::string& m = *mime;
    if (m == "image/png") return "png";
    if (m == "image/jpeg") return "jpg";
    if (m == "image/bmp") return "bmp";
    if (m == "image/gif") return "gif";
    // Only webp is compared without regard to letter case; the four types above must match
    // exactly.
    std::string lower;
    for (char c : m) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    if (lower == "image/webp") return "webp";
    return std::nullopt;
}

}  // namespace tavro
