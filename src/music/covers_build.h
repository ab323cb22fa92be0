#pragma once
// Building cover images on demand: thumbnails and full covers.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace tavro {

inline constexpr int kFullCoverLimit = 800;

// Fits width x height into box_w x box_h keeping the aspect ratio; enlarges as well.
std::pair<int, int> fit_into_box(int width, int height, int box_w, int box_h);

// Each answers the image path, or none when the song has no usable cover.
std::optional<std::string> get_or_create_thumbnail(const std::string& song_path,
                                                   const std::filesystem::path& dir);
std::optional<std::string> get_or_create_full_cover(const std::string& song_path,
                                                    const std::filesystem::path& dir);

}  // namespace tavro
