/*
 * Pins down the name handling behind renaming as plain calls on strings, with no disk access. A
 * file name is cut into stem and extension, the stem is rebuilt from a template or stripped by the
 * rules, and the result is checked for faults. Each test walks a table of inputs and prints the
 * failing input, so a new edge case is one more row. The last test covers how paths are quoted for
 * messages.
 */
#include "toolbox/rename_names.h"

#include <gtest/gtest.h>

namespace tavro {
namespace {

// A dot at index 0 does not split, so ".mp3" is all stem, while the last dot of "..mp3" sits at
// index 1 and leaves the stem ".". An absent extension and an empty one differ: "noext" gives no
// value, "song." gives an empty string.
TEST(RenameNames, SplitsAtTheLastDotUnlessItLeadsTheName) {
    struct Case {
        std::string_view name, stem;
        std::optional<std::string_view> ext;
    } cases[] = {
        {"Song.MP3", "Song", "MP3"},
        {"a.b.flac", "a.b", "flac"},
        {".mp3", ".mp3", {}},
        {"noext", "noext", {}},
        {"..mp3", ".", "mp3"},
        {"song.", "song", ""},
        {".hidden.ogg", ".hidden", "ogg"},
    };
    for (const auto& c : cases) {
        auto parts = split_file_name(c.name);
        EXPECT_EQ(parts.stem, c.stem) << c.name;
        EXPECT_EQ(parts.extension, c.ext) << c.name;
    }
}

// Placeholders are replaced one after another in the text built so far. The title goes in before
// the album, so "Live {album}" becomes "Live Tour", but before the artist too, so an artist of
// "{title}" stays as it is. Missing values become empty text, forbidden characters become "_", and
// white space is trimmed from both ends.
TEST(RenameNames, ExpandsTheTemplateOnTheGrowingText) {
    const TemplateValues full{"Why?", "Day/Night", "Best <Of>", 1998, 7};
    const TemplateValues bare{"Title", "", "", std::nullopt, std::nullopt};
    struct Case {
        std::string_view template_text;
        TemplateValues values;
        std::string_view expected;
    } cases[] = {
        {"{artist} - {title}", full, "Day_Night - Why_"},
        {"{track}. {title} ({album}, {year})", full, "07. Why_ (Best _Of_, 1998)"},
        {"{track}. {title}", bare, ". Title"},
        {"{year}{artist}{album}-{title}", bare, "-Title"},
        {"{title} {title}", bare, "Title Title"},
        {"\"*:<>?\\|/ {Title} {x}", bare, "_________ {Title} {x}"},
        // A title holding a later placeholder is expanded again by it.
        {"{title}", {"Live {album}", "", "Tour", {}, {}}, "Live Tour"},
        {"{artist}", {"T", "{title}", "", {}, {}}, "{title}"},
        {"  {title}\u3000", bare, "Title"},
        {"{album}", bare, ""},
        {"a\tb\nc", bare, "a\tb\nc"},  // other characters, controls included, stay
    };
    for (const auto& c : cases) {
        EXPECT_EQ(expand_name_template(c.template_text, c.values), c.expected) << c.template_text;
    }
    // Two digits is a minimum width, not a limit: 7 becomes "07" and 123 stays whole. Track 0 is a
    // value and prints "00", unlike a missing track.
    for (auto [track, text] : {std::pair{0u, "00"}, {7u, "07"}, {12u, "12"}, {123u, "123"}}) {
        EXPECT_EQ(expand_name_template("{track}", {"T", "", "", {}, track}), text);
    }
}

// The year skips leading white space and needs four ASCII digits, ignoring what follows, so
// "4294967295" reads as 4294. The track must be the whole text, with at most a leading "+", and
// fit 32 bits: 4294967296 is one too many and gives no value.
TEST(RenameNames, ReadsYearAndTrackFromRawText) {
    struct Case {
        std::string_view text;
        std::optional<std::uint32_t> year, track;
    } cases[] = {
        {"2005-03-01", 2005, {}},
        {"  1999", 1999, {}},
        {"\u3000"
         "1999x",
         1999,
         {}},
        {"98", {}, 98},
        {"0042", 42, 42},
        {"19a9", {}, {}},
        {"١٩٩٩", {}, {}},  // Arabic-Indic digits are no ASCII digits
        {"3/12", {}, {}},
        {"+7", {}, 7},
        {"07", {}, 7},
        {" 3", {}, {}},
        {"+", {}, {}},
        {"", {}, {}},
        {"-1", {}, {}},
        {"4294967295", 4294, 4294967295u},
        {"4294967296", 4294, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(year_from_text(c.text), c.year) << c.text;
        EXPECT_EQ(track_from_text(c.text), c.track) << c.text;
    }
}

// Each rule runs once, track before source. "01 - [Live] Song" loses both prefixes, but in "[Live]
// 01 - Song" the number is not yet in front when the track rule runs, so it stays. A number needs
// a separator after it, and the ends are trimmed even with both rules off.
TEST(RenameNames, RulesRemoveAnchoredPrefixesTrackFirst) {
    const RenameRules rules;
    struct Case {
        std::string_view stem;
        bool track, source;
        std::string_view expected;
    } cases[] = {
        {"01. Song", true, false, "Song"},
        {"2024 - Live", true, false, "Live"},
        {"01Song", true, false, "01Song"},
        {"1.2.3 x", true, false, "2.3 x"},
        {"Song 01. x", true, false, "Song 01. x"},
        {"١٢ - Song", true, false, "Song"},     // Unicode digits
        {"01\u3000Song", true, false, "Song"},  // Unicode white space
        {"[Hi-Res] [FLAC] Song", false, true, "[FLAC] Song"},
        {"  [a]b", false, true, "b"},
        {"x [a] b", false, true, "x [a] b"},
        {"[a\nb] Song", false, true, "[a\nb] Song"},  // '.' stops at a line feed
        {"[open Song", false, true, "[open Song"},
        {"01 - [Live] Song", true, true, "Song"},
        {"[Live] 01 - Song", true, true, "01 - Song"},
        {"01 - [Live] Song", false, false, "01 - [Live] Song"},
        {" Song ", false, false, "Song"},
        {"01 - ", true, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rules.apply(c.stem, c.track, c.source), c.expected) << c.stem;
    }
}

// The length limit counts UTF-8 bytes of the whole name, extension included: 251 letters plus the
// 4 bytes of ".mp3" make 255 and pass.
TEST(RenameNames, NamesThatHideTheSongOrDoNotFitAreFaults) {
    struct Case {
        std::string name;
        NameFault fault;
    } cases[] = {
        {"Song.mp3", NameFault::None},
        {"", NameFault::EmptyOrHidden},
        {".mp3", NameFault::EmptyOrHidden},
        {". Title.mp3", NameFault::EmptyOrHidden},
        {"..", NameFault::EmptyOrHidden},
        {std::string(251, 'a') + ".mp3", NameFault::None},  // 255 bytes
        {std::string(252, 'a') + ".mp3", NameFault::TooLong},
        {"歌" + std::string(249, 'a') + ".mp3", NameFault::TooLong},  // 253 characters, 256 bytes
    };
    for (const auto& c : cases) EXPECT_EQ(file_name_fault(c.name), c.fault) << c.name;
}

// Control characters without a short escape are written as their code point in hex, also the
// two-byte U+0085, while printable text such as "é歌" and the single quote stay. The explicit
// length 3 keeps the NUL inside the view.
TEST(RenameNames, QuotesPathsForTheFailureLine) {
    struct Case {
        std::string_view path, quoted;
    } cases[] = {
        {"/m/a b.mp3", R"("/m/a b.mp3")"}, {"/m/\"x\"\\y'.mp3", R"("/m/\"x\"\\y'.mp3")"},
        {"a\nb\tc\rd", R"("a\nb\tc\rd")"}, {std::string_view("a\0b", 3), R"("a\0b")"},
        {"\x1b\x7f", R"("\u{1b}\u{7f}")"}, {"\u0085é歌", "\"\\u{85}é歌\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quoted_path(c.path), c.quoted) << c.path;
}

}  // namespace
}  // namespace tavro
