#pragma once
// The pieces of the rename tool that work on names alone: splitting a file name, the naming
// template, the clean-up rules, the raw year and track texts, and the quoted form of a path.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/pcre2/pcre2.h"

namespace tavro {

// A file name split at its last dot. There is no extension when the name has no dot or its
// last dot is its first character (".mp3" is all stem).
struct NameParts {
    std::string_view stem;
    std::optional<std::string_view> extension;  // without the dot, letter case as written
};
NameParts split_file_name(std::string_view name);

// The values the template draws on; absent ones are empty.
struct TemplateValues {
    std::string title, artist, album;
    std::optional<std::uint32_t> year, track;
};

// Replaces the placeholders one after the other on the growing text ({title}, {artist},
// {album}, {year}, {track}; the track with at least two digits), turns each of
// " * / : < > ? \ | into '_', and trims white space from both ends.
std::string expand_name_template(std::string_view template_text, const TemplateValues& values);

// The year of a raw year or date text: the first four characters after leading white space,
// when all four are ASCII digits ("2005-03-01" gives 2005, "98" gives none).
std::optional<std::uint32_t> year_from_text(std::string_view text);

// A raw track text: an optional '+' and decimal digits only, within 32 bits ("3/12" gives
// none).
std::optional<std::uint32_t> track_from_text(std::string_view text);

// The two clean-up rules, each an anchored pattern removed from the start of a stem. Built
// once, used for every file of a preview.
class RenameRules {
  public:
    RenameRules();
    // Removes a leading track number ("01. ", "2024 - "), then a leading bracketed label
    // ("[Hi-Res] "), as asked, and trims white space from both ends.
    std::string apply(std::string_view stem, bool remove_track_prefix,
                      bool remove_source_prefix) const;

  private:
    pcre::Regex track_prefix_;
    pcre::Regex source_prefix_;
};

// Why a proposed file name cannot be used: empty or starting with a dot (no name at all, or a
// hidden file), or longer than a file name may be on Linux (255 bytes).
enum class NameFault { None, EmptyOrHidden, TooLong };
NameFault file_name_fault(std::string_view name);

// The path between double quotes, with backslashes doubled and quotes and control characters
// escaped, as the failure lines print it.
std::string quoted_path(std::string_view path);

}  // namespace tavro
