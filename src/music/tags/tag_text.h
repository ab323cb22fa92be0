#pragma once
// Tag text cleaning and the tests that recognise lyrics.
#include <string>
#include <string_view>

namespace tavro::tags {

// NULs, then Unicode white space, removed from both ends.
std::string clean_tag_text(std::string_view text);

bool is_lyrics_item_key(std::string_view key);
bool description_mentions_lyrics(std::string_view description);
// '[m:ss]' or '[m:ss.f]' anywhere, ASCII digits only.
bool has_lrc_timestamp(std::string_view text);
bool looks_like_lyrics_text(std::string_view text);

}  // namespace tavro::tags
