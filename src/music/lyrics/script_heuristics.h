#pragma once
// Text measures that tell parallel lyric texts apart: which script dominates, how English a
// Latin text reads, and how much it reads like a romanisation of Japanese, Korean or Chinese.
// Pure and linear in the text; any text is accepted.
#include <string>
#include <string_view>
#include <vector>

#include "music/lyrics/lyrics_payload.h"

namespace tavro::lyrics {

// Latin, kana, Hangul and Han counts and the dominant script ("mixed" when the top script holds
// less than 0.7 of the counted characters and another one is present).
LyricScriptProfile script_profile(std::string_view text);

// Lower-case words of a-z and the apostrophe (never leading), in text order.
std::vector<std::string> tokenize_words(std::string_view text);
// The share of each token's characters that are vowels (a e i o u).
std::vector<double> token_vowel_ratios(const std::vector<std::string>& tokens);

// 0..1: common English words among the tokens, plus a bonus for an English contraction.
double english_score(std::string_view text);
// 0..1: how much a Latin text reads like a romanisation; 0 for any other dominant script.
double romanization_score(std::string_view text);
// At least four tokens, two of them short English words, of mean length 3 or more, and not
// romanisation-like.
bool looks_like_english_words(std::string_view text);

// Both scores of one text, sharing the tokenisation.
struct TextScores {
    double english = 0;
    double romanization = 0;
};
TextScores text_scores(std::string_view text);

// A line with kana and without Hangul.
inline bool is_kana_profile(const LyricScriptProfile& p) {
    return p.kana_count > 0 && p.hangul_count == 0;
}
inline bool is_kana_line(const LyricTrackLine& line) {
    return is_kana_profile(line.script_profile);
}

}  // namespace tavro::lyrics
