// Script profiles, tokens and the English and romanisation measures, with their worked values.
#include <gtest/gtest.h>

#include "music/lyrics/script_heuristics.h"

namespace tavro::lyrics {
namespace {

// The dominant script has the top count, provided its share of the counted letters is high enough;
// otherwise the text is Mixed. With nothing counted it is Other, which also avoids dividing by
// zero.
TEST(ScriptProfile, CountsEachClassAndPicksTheDominantScript) {
    const struct {
        const char* text;
        std::uint32_t latin, han, kana, hangul;
        LyricScript dominant;
    } cases[] = {
        {"", 0, 0, 0, 0, LyricScript::Other},
        {"123 !? \u0416", 0, 0, 0, 0, LyricScript::Other},  // digits, punctuation, Cyrillic
        {"こんにちは世界", 0, 2, 5, 0, LyricScript::Kana},  // 5/7 is above 0.7
        {"Hello 世界", 5, 2, 0, 0, LyricScript::Latin},
        {"abc 漢字", 3, 2, 0, 0, LyricScript::Mixed},  // 3/5 is below 0.7
        {"ab漢字", 2, 2, 0, 0, LyricScript::Mixed},    // equal top counts
        {"사랑해", 0, 0, 0, 3, LyricScript::Hangul},
        {"\u00D7\u00F7\u1E9E", 3, 0, 0, 0, LyricScript::Latin},  // x, / and a Latin Extended letter
        {"\uFF71\u31F0\u4DBF\uF900", 0, 2, 2, 0, LyricScript::Mixed},
        {"\xFF\xFEok", 2, 0, 0, 0, LyricScript::Latin},  // invalid bytes count as nothing
    };
    // Shares are taken over the four counts alone. "Hello 世界" has 5 of 7, about 0.71, and is
    // Latin, though the space is a further character. Half-width and small kana count as kana, and
    // rare or compatibility ideographs as Han: 2 of 4 gives Mixed.
    for (const auto& c : cases) {
        const auto p = script_profile(c.text);
        EXPECT_EQ(p.latin_count, c.latin) << c.text;
        EXPECT_EQ(p.han_count, c.han) << c.text;
        EXPECT_EQ(p.kana_count, c.kana) << c.text;
        EXPECT_EQ(p.hangul_count, c.hangul) << c.text;
        EXPECT_EQ(p.dominant_script, c.dominant) << c.text;
    }
}

TEST(TokenizeWords, KeepsLowerCaseLettersAndInnerApostrophes) {
    using V = std::vector<std::string>;
    // An apostrophe counts only after a letter: "don't" keeps it, while "'cause" loses the leading
    // one. The dash separates words like a space.
    EXPECT_EQ(tokenize_words("Don't STOP\u2014'cause I'm here"),
              (V{"don't", "stop", "cause", "i'm", "here"}));
    EXPECT_EQ(tokenize_words("I\u2019m here"), (V{"i", "m", "here"}));
    // An accented letter ends a token, which splits "naïve" in two. The Kelvin sign stays because
    // its lower-case form is the ASCII k.
    EXPECT_EQ(tokenize_words("caf\u00E9 na\u00EFve \u212Aey"), (V{"caf", "na", "ve", "key"}));
    // Once a token has begun, a closing apostrophe is kept as well. Apostrophes alone give no
    // token.
    EXPECT_EQ(tokenize_words("rock'n'roll' ''x"), (V{"rock'n'roll'", "x"}));
    EXPECT_TRUE(tokenize_words("").empty());
    EXPECT_TRUE(tokenize_words("愛してる 123").empty());
}

// "kimi" has 2 vowels in 4 letters and "sarang" 2 in 6. An empty token gives 0 rather than a
// division by zero.
TEST(TokenVowelRatios, AreVowelsOverLength) {
    EXPECT_EQ(token_vowel_ratios({"kimi", "sarang", "x", ""}),
              (std::vector<double>{0.5, 2.0 / 6.0, 0.0, 0.0}));
}

TEST(EnglishScore, CountsListedWordsAndContractions) {
    EXPECT_EQ(english_score(""), 0.0);
    EXPECT_DOUBLE_EQ(english_score("I love you"), 0.85);
    EXPECT_DOUBLE_EQ(english_score("I'm here"), 0.15);
    // With the typographic apostrophe there is no contraction. The tokens are i, m and here, and
    // one of the three is listed.
    EXPECT_DOUBLE_EQ(english_score("I\u2019m here"), 0.85 / 3);
    // Repeats count each time, 3 of 3, not once per distinct word.
    EXPECT_DOUBLE_EQ(english_score("you you YOU"), 0.85);
    EXPECT_DOUBLE_EQ(english_score("DON'T go"), 0.15);  // the contraction ignores case
    EXPECT_DOUBLE_EQ(english_score("I'm in love with you"), 0.15 + 0.85 * (4.0 / 5.0));
    EXPECT_EQ(english_score("dont"), 0.0);
}

// Romanised lines must score clearly above English ones: 0.5625 for the Japanese line against
// about 0.05 and 0.27 for the two English ones.
TEST(RomanizationScore, GivesTheWorkedValues) {
    EXPECT_DOUBLE_EQ(romanization_score("kimi no na wa"), 0.5625);
    EXPECT_DOUBLE_EQ(romanization_score("sarang hae"), 0.395);
    // The expected value is rounded to four decimals, so the tolerance is half a unit of the last
    // one. The next line does the same with three decimals.
    EXPECT_NEAR(romanization_score("I love you"), 0.0519, 5e-5);
    EXPECT_NEAR(romanization_score("give me one more kiss tonight"), 0.271, 5e-4);
    EXPECT_EQ(romanization_score(""), 0.0);
    EXPECT_EQ(romanization_score("愛してる"), 0.0);
    EXPECT_EQ(romanization_score("abc 漢字"), 0.0);      // mixed, not Latin
    EXPECT_EQ(romanization_score("\u00E9\u00E8"), 0.0);  // Latin letters, no token
}

// Exact comparison, without a tolerance: the combined function must do the same arithmetic as the
// single ones, or a choice could depend on which of them was called.
TEST(TextScores, AgreeWithTheSingleMeasures) {
    for (const char* text : {"kimi no na wa", "I'm in love", "", "愛してる", "wo ai ni"}) {
        const auto s = text_scores(text);
        EXPECT_EQ(s.english, english_score(text)) << text;
        EXPECT_EQ(s.romanization, romanization_score(text)) << text;
    }
}

TEST(LooksLikeEnglishWords, NeedsFourTokensTwoShortWordsAndLowRomanisation) {
    // Six tokens with 24 letters, a mean length of 4.
    EXPECT_TRUE(looks_like_english_words("give me one more kiss tonight"));
    // A closer case: 22 letters in 7 tokens, about 3.14, just above the lower bound of 3. The
    // comma doesn't disturb the tokens.
    EXPECT_TRUE(looks_like_english_words("Hey you, can you give me more"));
    EXPECT_FALSE(looks_like_english_words(""));
    EXPECT_FALSE(looks_like_english_words("give me one"));             // three tokens
    EXPECT_FALSE(looks_like_english_words("give the sky tonight"));    // one listed word
    // Four tokens are enough, but 5 letters over 4 tokens is a mean of 1.25.
    EXPECT_FALSE(looks_like_english_words("i me a b"));                // mean length below 3
    EXPECT_FALSE(looks_like_english_words("kimi give kiss shi chi"));  // romanisation-like
}

}  // namespace
}  // namespace tavro::lyrics
