#pragma once
// How much lyrics text a song is taken to have. A side file or a tag item above it counts as no
// lyrics, and so does a text whose lines, once every time tag has its own line with the text,
// would hold more: the answer would hold all of them.
#include <cstddef>

namespace tavro::lyrics {

inline constexpr std::size_t kMaxLyricsTextBytes = std::size_t{64} << 20;

}  // namespace tavro::lyrics
