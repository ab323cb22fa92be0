/*
 * Builds, cleans and checks file names as plain text, without touching the disk. A name comes
 * either from a template filled with tag values or from a stem with its leading track number or
 * label removed. Tag texts are first read strictly into numbers, and the finished name can then be
 * tested for faults. Quoting serves only the printed form of a path.
 */
#include "toolbox/rename_names.h"

#include <fmt/format.h>

#include "support/icu/unicode_text.h"

namespace tavro {

namespace {

// The placeholder must not be empty, as the search moves on by its length. An inserted value is
// not searched again in this call, but later calls see it: a title of "{artist}" ends up as the
// artist.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(placeholder, from)) != std::string::npos;) {
        out.append(text, from, at - from).append(value);
        from = at + placeholder.size();
    }
    if (from == 0) return;
    out.append(text, from);
    text = std::move(out);
}

bool is_name_breaking(char c) {
    switch (c) {
        case '"':
        case '*':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '\\':
        case '|':
            return true;
        default:
            return false;
    }
}

std::optional<std::uint32_t> decimal_u32(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
        // Checked at each digit, so the 64-bit n cannot overflow however long the text is;
        // "4294967296" fails at its last digit.
        if (n > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(n);
}

}  // namespace

NameParts split_file_name(std::string_view name) {
    const auto dot = name.rfind('.');
    // "a.b.mp3" splits into "a.b" and "mp3", while "song." has an extension that is present but
    // empty.
    if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string expand_name_template(std::string_view template_text, const TemplateValues& values) {
    std::string text(template_text);
    replace_all(text, "{title}", values.title);
    replace_all(text, "{artist}", values.artist);
    replace_all(text, "{album}", values.album);
    replace_all(text, "{year}", values.year ? std::to_string(*values.year) : std::string());
    replace_all(text, "{track}", values.track ? fmt::format("{:02}", *values.track) : "");
    // Runs after the values are in, so a tag such as "AC/DC" becomes "AC_DC" and cannot add a
    // folder level.
    for (char& c : text) {
        if (is_name_breaking(c)) c = '_';
    }
    return trim_unicode_whitespace(text);
}

std::optional<std::uint32_t> year_from_text(std::string_view text) {
    std::size_t pos = 0;
    while (std::size_t n = unicode_whitespace_length_at(text, pos)) pos += n;
    if (text.size() - pos < 4) return std::nullopt;
    return decimal_u32(text.substr(pos, 4));
}

std::optional<std::uint32_t> track_from_text(std::string_view text) {
    // Only one sign is dropped: "+7" gives 7, while "+" and "++7" give none.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return decimal_u32(text);
}

// The track rule needs a separator after the digits, so "1999" stays whole. The label rule stops
// at the first closing bracket.
RenameRules::RenameRules()
    : track_prefix_("^\\d+[\\.\\-\\s]+"), source_prefix_("^\\s*\\[.*?\\]\\s*") {}

std::string RenameRules::apply(std::string_view stem, bool remove_track_prefix,
                               bool remove_source_prefix) const {
    // The order matters: "01. [Live] Song" loses both prefixes, but "[Live] 01. Song" keeps "01.
    // ".
    if (remove_track_prefix) {
        if (auto m = track_prefix_.search(stem)) stem.remove_prefix(m->end());
    }
    if (remove_source_prefix) {
        if (auto m = source_prefix_.search(stem)) stem.remove_prefix(m->end());
    }
    return trim_unicode_whitespace(stem);
}

NameFault file_name_fault(std::string_view name) {
    constexpr std::size_t kMaxFileNameBytes = 255;
    if (name.empty() || name.front() == '.') return NameFault::EmptyOrHidden;
    // Counts bytes, extension included: 85 three-byte characters just fit.
    if (name.size() > kMaxFileNameBytes) return NameFault::TooLong;
    return NameFault::None;
}

std::string quoted_path(std::string_view path) {
    std::string out = "\"";
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and pass for
        // control characters.
        const auto b = static_cast<unsigned char>(path[i]);
        switch (b) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (b < 0x20 || b == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", b);
                } else if (b == 0xC2 && i + 1 < path.size() &&
                           static_cast<unsigned char>(path[i + 1]) >= 0x80 &&
                           static_cast<unsigned char>(path[i + 1]) <= 0x9F) {
                    // U+0080 to U+009F, the C1 controls.
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(path[++i]));
                } else {
                    out.push_back(path[i]);
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace tavro
