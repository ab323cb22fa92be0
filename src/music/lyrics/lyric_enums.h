#pragma once
// The enumerations of the lyrics model, declared in their ordinal order, with their JSON texts.
#include <cstdint>
#include <string_view>

namespace tavro::lyrics {

// The format of one parsed line.
enum class LyricSourceFormat : std::uint8_t { Lrc, EnhancedLrc, Eslrc, Yrc, Qrc, Lys, Ttml };

// The format of a whole track: its lines' common format, or Mixed.
enum class LyricTrackSourceFormat : std::uint8_t {
    Mixed,
    Lrc,
    EnhancedLrc,
    Eslrc,
    Yrc,
    Qrc,
    Lys,
    Ttml,
};

enum class LyricTrackRole : std::uint8_t {
    Main,
    Translation,
    Romanization,
    Secondary,
    AlternateMain,
    Background,
    Metadata,
    Unknown,
};

enum class LyricTimingMode : std::uint8_t { Line, Word, Syllable, None };

enum class LyricScript : std::uint8_t { Latin, Han, Kana, Hangul, Mixed, Other };

enum class LyricRoleSource : std::uint8_t { Explicit, ParserNative, Heuristic };

enum class LyricExplicitRole : std::uint8_t { Translation, Roman };

// The marker found at the start of a line's text (never serialised).
enum class LinePrefixKind : std::uint8_t { Translation, Roman, None };

std::string_view json_name(LyricSourceFormat f);
std::string_view json_name(LyricTrackSourceFormat f);
std::string_view json_name(LyricTrackRole r);
std::string_view json_name(LyricTimingMode m);
std::string_view json_name(LyricScript s);
std::string_view json_name(LyricRoleSource s);
std::string_view json_name(LyricExplicitRole r);

// The member name ("EnhancedLrc"), by which documents order their formats.
std::string_view member_name(LyricSourceFormat f);

// The track format of lines that all share format f.
LyricTrackSourceFormat track_source_format(LyricSourceFormat f);

}  // namespace tavro::lyrics
