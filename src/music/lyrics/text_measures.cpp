/*
 * Each measure of a shared text is worked out on the first request and read back for every later
 * line that holds the same stored text.
 */
#include "music/lyrics/text_measures.h"

namespace tavro::lyrics {

namespace {

template <class T, class Measure>
T kept_or_measured(std::optional<T>* kept, Measure measure) {
    if (!kept) return measure();
    if (!*kept) *kept = measure();
    return **kept;
}

}  // namespace

// The key is the text's address, so a shared text must stay alive while its entry is in use:
// another text placed at a freed address would get the old measures.
TextMeasures::Kept* TextMeasures::kept(const SharedText& text) {
    if (!text.is_shared()) return nullptr;
    return &kept_[text.identity()];
}

LyricScriptProfile TextMeasures::profile(const SharedText& text) {
    Kept* k = kept(text);
    return kept_or_measured(k ? &k->profile : nullptr, [&] { return script_profile(text); });
}

TextScores TextMeasures::scores(const SharedText& text) {
    Kept* k = kept(text);
    return kept_or_measured(k ? &k->scores : nullptr, [&] { return text_scores(text); });
}

bool TextMeasures::english_words(const SharedText& text) {
    Kept* k = kept(text);
    return kept_or_measured(k ? &k->english_words : nullptr,
                            [&] { return looks_like_english_words(text); });
}

}  // namespace tavro::lyrics
