#pragma once
// One lock per song, so that two saves of one song never interleave their writes. Songs are
// known by their path in the normal form.
#include <memory>
#include <mutex>
#include <string>

namespace tavro::lyrics {

// The song's lock, shared by every save of that song while one holds it.
std::shared_ptr<std::mutex> song_save_lock(const std::string& normalized_song_path);

}  // namespace tavro::lyrics
