#pragma once
// The script heuristics' measures of line texts, worked out once per stored text. The lines a
// source line yields under many time tags hold one text, which is measured once for all of them;
// a text that one line alone holds is measured when asked, and not kept.
#include <optional>
#include <unordered_map>

#include "music/lyrics/lyrics_payload.h"
#include "music/lyrics/script_heuristics.h"
#include "music/lyrics/shared_text.h"

namespace tavro::lyrics {

class TextMeasures {
  public:
    LyricScriptProfile profile(const SharedText& text);
    TextScores scores(const SharedText& text);
    bool english_words(const SharedText& text);  // looks_like_english_words

  private:
    struct Kept {
        std::optional<LyricScriptProfile> profile;
        std::optional<TextScores> scores;
        std::optional<bool> english_words;
    };
    // The kept measures of a shared text; null for a text that nothing else holds.
    Kept* kept(const SharedText& text);

    std::unordered_map<const void*, Kept> kept_;
};

}  // namespace tavro::lyrics
