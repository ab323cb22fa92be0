/*
 * Turns parsed lines into text so that a whole reader result can be compared as one string. The
 * list form calls the line form for each line, which adds the prefix label and leaves out optional
 * parts that are absent. Nothing is escaped, so quotes and line feeds inside a text come out raw.
 */
#pragma once
// A test-only text form of the readers' lines, one per line, for comparing against tables:
//   start-end format #sourceIndex "text" [prefix] [words=...] [tr="..."] [roman="..."]
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "music/lyrics/parsed_lyric_line.h"

namespace tavro::lyrics::testing {

inline std::string dump_prefix(LinePrefixKind kind) {
    switch (kind) {
        case LinePrefixKind::Translation:
            return " prefix=translation";
        case LinePrefixKind::Roman:
            return " prefix=roman";
        case LinePrefixKind::None:
            break;
    }
    // An unprefixed line gets no label.
    return "";
}

inline std::string dump_line(const ParsedLyricLine& l) {
    std::string out = std::to_string(l.start_ms) + "-" + std::to_string(l.end_ms) + " " +
                      std::string(json_name(l.format)) + " #" + shortest_double(l.source_index) +
                      " \"" + l.text.str() + "\"" + dump_prefix(l.prefix_kind);
    // A word list that is present but empty still prints " words=", which tells it apart from an
    // absent one.
    if (l.words) {
        out += " words=";
        for (std::size_t i = 0; i < l.words->size(); ++i) {
            const auto& w = (*l.words)[i];
            if (i) out += ",";
            out +=
                "\"" + w.text + "\"" + std::to_string(w.start_ms) + "-" + std::to_string(w.end_ms);
        }
    }
    if (l.translation) out += " tr=\"" + l.translation->str() + "\"";
    if (l.roman) out += " roman=\"" + l.roman->str() + "\"";
    return out;
}

inline std::string dump_lines(const std::vector<ParsedLyricLine>& lines) {
    std::string out;
    for (const auto& l : lines) out += dump_line(l) + "\n";
    return out;
}

}  // namespace tavro::lyrics::testing
