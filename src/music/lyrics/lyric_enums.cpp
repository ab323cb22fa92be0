/*
 * Gives the lyric enums their text names by using each value as an index into a fixed table. Every
 * name function passes its own table to pick, so the order of a table must match the numbering of
 * its enum, and a value added or moved in one needs the same change in the other. The returned
 * views point at string literals and stay valid after the call.
 */
#include "music/lyrics/lyric_enums.h"

#include <array>
#include <cstddef>

namespace tavro::lyrics {

namespace {
// N comes from the table, so the range check follows its length; a value past the end gives an
// empty view instead of reading outside it.
template <std::size_t N, class E>
std::string_view pick(const std::array<std::string_view, N>& names, E e) {
    const auto i = static_cast<std::size_t>(e);
    return i < N ? names[i] : std::string_view();
}
}  // namespace

std::string_view json_name(LyricSourceFormat f) {
    static constexpr std::array<std::string_view, 7> names = {"lrc", "enhanced_lrc", "eslrc", "yrc",
                                                              "qrc", "lys",          "ttml"};
    return pick(names, f);
}

// "mixed" sits at 0 and the rest follow in the order of LyricSourceFormat, one place later;
// track_source_format relies on that shift.
std::string_view json_name(LyricTrackSourceFormat f) {
    static constexpr std::array<std::string_view, 8> names = {
        "mixed", "lrc", "enhanced_lrc", "eslrc", "yrc", "qrc", "lys", "ttml"};
    return pick(names, f);
}

std::string_view json_name(LyricTrackRole r) {
    static constexpr std::array<std::string_view, 8> names = {
        "main",           "translation", "romanization", "secondary",
        "alternate-main", "background",  "metadata",     "unknown"};
    return pick(names, r);
}

std::string_view json_name(LyricTimingMode m) {
    static constexpr std::array<std::string_view, 4> names = {"line", "word", "syllable", "none"};
    return pick(names, m);
}

std::string_view json_name(LyricScript s) {
    static constexpr std::array<std::string_view, 6> names = {"latin",  "han",   "kana",
                                                              "hangul", "mixed", "other"};
    return pick(names, s);
}

std::string_view json_name(LyricRoleSource s) {
    static constexpr std::array<std::string_view, 3> names = {"explicit", "parser-native",
                                                              "heuristic"};
    return pick(names, s);
}

std::string_view json_name(LyricExplicitRole r) {
    static constexpr std::array<std::string_view, 2> names = {"translation", "roman"};
    return pick(names, r);
}

// order_source_formats sorts by these spellings, so changing one can reorder the document's format
// list.
std::string_view member_name(LyricSourceFormat f) {
    static constexpr std::array<std::string_view, 7> names = {"Lrc", "EnhancedLrc", "Eslrc", "Yrc",
                                                              "Qrc", "Lys",         "Ttml"};
    return pick(names, f);
}

// Adds one to step over "mixed": the format at 0 ("lrc") becomes 1, and the one at 6 ("ttml")
// becomes 7. No input maps to "mixed"; finished_track sets that itself.
LyricTrackSourceFormat track_source_format(LyricSourceFormat f) {
    return static_cast<LyricTrackSourceFormat>(static_cast<std::uint8_t>(f) + 1);
}

}  // namespace tavro::lyrics
