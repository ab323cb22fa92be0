/*
 * Loads a fontconfig configuration, queries it for family names and copies them into strings. The
 * deleters release the fontconfig objects on return and on throw alike.
 */
#include "support/fontconfig/fontconfig.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <stdexcept>

namespace tavro::fc {

namespace {
struct ConfigFree {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct PatternFree {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetFree {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FontSetFree {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
}  // namespace

std::vector<std::string> list_family_names() {
    std::unique_ptr<FcConfig, ConfigFree> config(FcInitLoadConfigAndFonts());
    if (!config) throw std::runtime_error("fontconfig could not load its configuration");
    // A pattern without properties matches every font; the object set limits what comes back to
    // the family property.
    std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetFree> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
    if (!pattern || !objects) throw std::runtime_error("fontconfig is out of memory");
    std::unique_ptr<FcFontSet, FontSetFree> fonts(
        FcFontList(config.get(), pattern.get(), objects.get()));
    if (!fonts) throw std::runtime_error("fontconfig could not list the installed fonts");
    std::vector<std::string> names;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        // A font with two family names matches at n = 0 and 1 and ends the loop at 2. The string
        // belongs to the pattern, hence the copy; names shared by several entries are not merged.
        for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch;
             ++n) {
            names.emplace_back(reinterpret_cast<const char*>(family));
        }
    }
    return names;
}

}  // namespace tavro::fc
