#pragma once
// The cover folder on disk: keys, file names, ref files and atomic writes. Every failure
// is absorbed: a failed lookup is a miss and a failed write answers none.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/atomic_file.h"
#include "base/paths.h"
#include "support/vips/image.h"

namespace tavro {

class App;

inline constexpr int kThumbnailEdge = 150;
inline constexpr const char* kFullCoverVersion = "v3";

// <data folder>/covers, created when missing (a failure to create is ignored).
std::filesystem::path covers_dir(const App& app);
std::filesystem::path covers_dir_in(const std::filesystem::path& data_dir);

// SHA-256 of the normal-form path, then size (BE64) and mtime in ns (BE128) when readable.
std::string song_cover_key(std::string_view song_path);
std::string sha256_hex(std::string_view bytes);

std::string thumbnail_ref_name(std::string_view song_key);
std::string full_cover_ref_name(std::string_view song_key);
std::string thumbnail_image_name(std::string_view picture_key);
std::string full_cover_base_name(std::string_view picture_key);

bool is_nonempty_file(const std::filesystem::path& path);

std::optional<std::string> resolve_cover_ref(const std::filesystem::path& dir,
                                             const std::filesystem::path& ref_path);
void write_cover_ref(const std::filesystem::path& ref_path,
                     const std::filesystem::path& image_path);

// The cache's own publishing rule: a target that already holds a decodable picture is kept.
std::optional<std::string> write_bytes_atomically(std::string_view bytes,
                                                  const std::filesystem::path& target);

enum class ImageFormat { Png, Jpeg };
std::optional<std::string> save_image_atomically(const image::Image& img, ImageFormat format,
                                                 const std::filesystem::path& target);

// The extension for a picture's declared MIME type.
std::optional<std::string> extension_for_mime(const std::optional<std::string>& mime);

}  // namespace tavro
