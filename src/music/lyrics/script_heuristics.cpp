#include "music/lyrics/script_heuristics.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "base/utf8.h"
#include "support/icu/unicode_text.h"
#include "support/pcre2/pcre2.h"

namespace tavro::lyrics {

namespace {

// The patterns are fixed texts; failing to compile one is a build fault, not an input fault.
pcre::Regex fixed_regex(const char* pattern, const char* what) {
    try {
        return pcre::Regex(pattern);
    } catch (const std::exception&) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

const pcre::Regex& contraction_regex() {
    static const pcre::Regex re = fixed_regex("(?i)\\b(i'm|you're|we're|it's|i'll|don't|can't)\\b",
                                              "valid contraction regex");
    return re;
}

// The marks of a romanisation, one of which a token must hold to count as romanised; the
// pattern (?i)(shi|chi|tsu?|...|meng), searched over the tokens joined by blanks, finds a match
// in a token exactly when one of these stands in it (a match holds no blank, and tokens are
// lower-case ASCII). "tsu?" needs only "ts".
constexpr std::array<std::string_view, 44> kRomanizationMarks = {
    "shi",  "chi",   "ts",   "kyo",  "ryo",    "ryu",    "nya",  "hya",  "gya",  "sha",  "sya",
    "jya",  "ja",    "yeo",  "gye",  "sarang", "geudae", "uri",  "nani", "kimo", "kimi", "watashi",
    "boku", "anata", "kara", "made", "desu",   "xiang",  "zh",   "ch",   "sh",   "ang",  "eng",
    "ing",  "ong",   "iao",  "ian",  "uan",    "uang",   "yuan", "yin",  "ying", "xin",  "meng"};

// Bit k of entry c: mark k starts with letter c (tokens hold a-z and the apostrophe).
constexpr std::array<std::uint64_t, 26> kMarksByFirstLetter = [] {
    std::array<std::uint64_t, 26> t{};
    for (std::size_t k = 0; k < kRomanizationMarks.size(); ++k)
        t[static_cast<std::size_t>(kRomanizationMarks[k].front() - 'a')] |= std::uint64_t{1} << k;
    return t;
}();

bool holds_romanization_mark(std::string_view token) {
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (token[i] < 'a' || token[i] > 'z') continue;
        const std::string_view rest = token.substr(i);
        for (std::uint64_t marks = kMarksByFirstLetter[static_cast<std::size_t>(token[i] - 'a')];
             marks != 0; marks &= marks - 1) {
            if (rest.starts_with(
                    kRomanizationMarks[static_cast<std::size_t>(__builtin_ctzll(marks))]))
                return true;
        }
    }
    return false;
}

// Both lists in byte order, for binary search.
constexpr std::array<std::string_view, 32> kEnglishWords = {
    "a",     "all",  "am",  "and",   "are", "be",   "care", "do",   "for", "had", "have",
    "hello", "i",    "in",  "is",    "it",  "know", "love", "me",   "my",  "not", "of",
    "on",    "that", "the", "there", "to",  "want", "we",   "with", "you", "your"};

constexpr std::array<std::string_view, 13> kShortEnglishWords = {
    "can", "give", "hey", "i", "kiss", "last", "love", "me", "more", "one", "than", "you", "your"};

static_assert(std::is_sorted(kEnglishWords.begin(), kEnglishWords.end()));
static_assert(std::is_sorted(kShortEnglishWords.begin(), kShortEnglishWords.end()));

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& words, std::string_view token) {
    return std::binary_search(words.begin(), words.end(), token);
}

bool in(char32_t c, char32_t lo, char32_t hi) {
    return c >= lo && c <= hi;
}

bool is_vowel(char c) {
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// The lower-case words of a text, as views into its lower-cased copy.
struct Tokens {
    std::string lower;
    std::vector<std::string_view> words;
};

Tokens tokens_of(std::string_view text) {
    Tokens t{unicode_lower(text), {}};
    const std::string_view lower = t.lower;
    // Bytes of a non-ASCII character are never letters here, so walking bytes is walking
    // characters. An apostrophe continues a word but never starts one.
    // A word takes at least two bytes with the gap after it: one allocation, not one per
    // doubling (every line of a track is measured).
    t.words.reserve(lower.size() / 2 + 1);
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i <= lower.size(); ++i) {
        const char c = i < lower.size() ? lower[i] : ' ';
        if ((c >= 'a' && c <= 'z') || (c == '\'' && start != std::string_view::npos)) {
            if (start == std::string_view::npos) start = i;
        } else if (start != std::string_view::npos) {
            t.words.push_back(lower.substr(start, i - start));
            start = std::string_view::npos;
        }
    }
    return t;
}

double vowel_ratio(std::string_view token) {
    if (token.empty()) return 0.0;
    const auto vowels = std::count_if(token.begin(), token.end(), is_vowel);
    return static_cast<double>(vowels) / static_cast<double>(token.size());
}

double english_score_of(std::string_view text, const std::vector<std::string_view>& tokens) {
    if (tokens.empty()) return 0.0;
    std::size_t matching = 0;
    for (const auto& t : tokens) matching += listed(kEnglishWords, t) ? 1 : 0;
    // Every contraction holds an apostrophe.
    const bool contraction =
        text.find('\'') != std::string_view::npos && contraction_regex().contains(text);
    const double bonus = contraction ? 0.15 : 0.0;
    return clamp01(bonus +
                   0.85 * (static_cast<double>(matching) / static_cast<double>(tokens.size())));
}

double romanization_score_of(LyricScript dominant, const std::vector<std::string_view>& tokens,
                             double english) {
    if (dominant != LyricScript::Latin) return 0.0;
    if (tokens.empty()) return 0.0;
    const auto n = static_cast<double>(tokens.size());
    std::size_t short_tokens = 0, open_endings = 0, romanish = 0;
    bool single_letter = false;
    for (const auto& t : tokens) {
        if (t.size() < 5) ++short_tokens;
        const char last = t.back();
        if (is_vowel(last) || last == 'n' || (t.size() > 1 && t.ends_with("ng"))) ++open_endings;
        if (t.size() == 1) single_letter = true;
        if (holds_romanization_mark(t)) ++romanish;
    }
    double vowel_sum = 0.0;
    for (const auto& t : tokens) vowel_sum += vowel_ratio(t);
    const double R = static_cast<double>(romanish) / n;
    const double S = static_cast<double>(short_tokens) / n;
    const double V = static_cast<double>(open_endings) / n;
    const double M = vowel_sum / n;
    const double K = tokens.size() >= 3 ? 0.14 : 0.06;
    const double B = single_letter ? 0.08 : 0.0;
    const double P = tokens.size() == 1 ? 0.25 : tokens.size() == 2 ? 0.1 : 0.0;
    return clamp01(((0.2 * S + 0.45 * R) + K * V + 0.22 * M) + B - P - 0.62 * english);
}

}  // namespace

LyricScriptProfile script_profile(std::string_view text) {
    LyricScriptProfile p;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {  // most lyric text is ASCII: no decoding needed
            if (in(byte | 0x20, 'a', 'z')) ++p.latin_count;
            ++i;
            continue;
        }
        const auto cp = code_point_at(text, i);
        i += cp.length;
        const char32_t c = cp.value;
        if (in(c, 0x00C0, 0x024F) || in(c, 0x1E00, 0x1EFF))
            ++p.latin_count;
        else if (in(c, 0x3040, 0x30FF) || in(c, 0x31F0, 0x31FF) || in(c, 0xFF66, 0xFF9F))
            ++p.kana_count;
        else if (in(c, 0x3130, 0x318F) || in(c, 0xAC00, 0xD7AF) || in(c, 0x1100, 0x11FF))
            ++p.hangul_count;
        else if (in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) || in(c, 0xF900, 0xFAFF))
            ++p.han_count;
    }
    const std::array<std::uint32_t, 4> counts = {p.latin_count, p.han_count, p.kana_count,
                                                 p.hangul_count};
    static constexpr std::array<LyricScript, 4> kOrder = {LyricScript::Latin, LyricScript::Han,
                                                          LyricScript::Kana, LyricScript::Hangul};
    const double total =
        static_cast<double>(counts[0]) + counts[1] + counts[2] + static_cast<double>(counts[3]);
    if (total == 0) return p;  // "other"
    // Highest count first, equal counts in the order above.
    std::size_t top = 0;
    for (std::size_t k = 1; k < 4; ++k) {
        if (counts[k] > counts[top]) top = k;
    }
    std::uint32_t second = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        if (k != top) second = std::max(second, counts[k]);
    }
    const bool mixed = second != 0 && static_cast<double>(counts[top]) / total < 0.7;
    p.dominant_script = mixed ? LyricScript::Mixed : kOrder[top];
    return p;
}

std::vector<std::string> tokenize_words(std::string_view text) {
    const Tokens t = tokens_of(text);
    return {t.words.begin(), t.words.end()};
}

std::vector<double> token_vowel_ratios(const std::vector<std::string>& tokens) {
    std::vector<double> out;
    out.reserve(tokens.size());
    for (const auto& t : tokens) out.push_back(vowel_ratio(t));
    return out;
}

double english_score(std::string_view text) {
    return english_score_of(text, tokens_of(text).words);
}

double romanization_score(std::string_view text) {
    return text_scores(text).romanization;
}

TextScores text_scores(std::string_view text) {
    const Tokens t = tokens_of(text);
    const double english = english_score_of(text, t.words);
    return {english, romanization_score_of(script_profile(text).dominant_script, t.words, english)};
}

bool looks_like_english_words(std::string_view text) {
    const Tokens t = tokens_of(text);
    const auto& tokens = t.words;
    if (tokens.size() < 4) return false;
    std::size_t matching = 0, length_sum = 0;
    for (const auto& w : tokens) {
        matching += listed(kShortEnglishWords, w) ? 1 : 0;
        length_sum += w.size();
    }
    const double mean_length = static_cast<double>(length_sum) / static_cast<double>(tokens.size());
    return matching >= 2 && mean_length >= 3 &&
           romanization_score_of(script_profile(text).dominant_script, tokens,
                                 english_score_of(text, tokens)) < 0.42;
}

}  // namespace tavro::lyrics
