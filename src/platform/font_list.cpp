/*
 * Turns the raw family names of a font source into a clean, sorted list without duplicates. The
 * source is a function, so nothing is queried until collect_system_fonts calls it.
 */
#include "platform/font_list.h"

#include <set>

#include "support/fontconfig/fontconfig.h"
#include "support/icu/unicode_text.h"

namespace tavro {

// " @Foo Sans (Bold) " becomes "Foo Sans". Only the last bracket goes: "A (b) (c)" keeps "A (b)".
// A name of nothing but '@' comes out empty and is left out of the list.
std::string clean_font_name(std::string_view raw) {
    std::string name = trim_unicode_whitespace(raw);
    size_t at = name.find_first_not_of('@');
    name = trim_unicode_whitespace(at == std::string::npos ? std::string_view()
                                                           : std::string_view(name).substr(at));
    if (!name.empty() && name.back() == ')') {
        size_t cut = name.rfind(" (");
        if (cut != std::string::npos)
            name = trim_unicode_whitespace(std::string_view(name).substr(0, cut));
    }
    return name;
}

std::vector<std::string> collect_system_fonts(const FontNameSource& source) {
    std::set<std::string> names;  // std::string orders by bytes
    for (const auto& raw : source()) {
        std::string clean = clean_font_name(raw);
        if (!clean.empty()) names.insert(std::move(clean));
    }
    return {names.begin(), names.end()};
}

FontNameSource fontconfig_font_source() {
    return [] { return fc::list_family_names(); };
}

}  // namespace tavro
