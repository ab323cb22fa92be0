#pragma once
// Before the ESLRC reader runs, runs of adjacent time tags that lead into text get U+2063
// between them, so "[a][b]Hello[c]" reads as an invisible word a..b and then Hello b..c
// instead of failing at two tags in a row.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::lyrics {

// The tag "[...]" that text starts with, brackets included, when its content is an LRC
// timestamp.
std::optional<std::string_view> parse_leading_time_tag(std::string_view text);

// One line with every such run rewritten.
std::string join_time_tag_runs(std::string_view line);
// The same, appended to `out`.
void append_joined_time_tag_runs(std::string_view line, std::string& out);

// The lines of the text (split at LF, a trailing CR removed, no empty last line), rewritten.
std::vector<std::string> prepare_eslrc_lines(std::string_view text);
// Those lines joined with LF, no LF at the end: the text the ESLRC reader reads.
std::string prepare_eslrc_text(std::string_view text);

}  // namespace tavro::lyrics
