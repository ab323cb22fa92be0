#pragma once
// The JSON text of one song of the library list. A record and a row read straight from the
// database give the same text, since both go through the one encoder.
#include <string>

#include "music/library_song.h"
#include "music/library_song_rows.h"

namespace tavro {

void append_library_song_json(std::string& out, const LibrarySong& s);
void append_library_song_json(std::string& out, const LibrarySongColumns& s);

}  // namespace tavro
