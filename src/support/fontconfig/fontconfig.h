#pragma once
// Thin RAII over fontconfig: the family names of every installed font.
#include <string>
#include <vector>

namespace tavro::fc {

// Every family string of every font (a font may name several). Throws std::runtime_error
// when fontconfig cannot load its configuration or list the fonts.
std::vector<std::string> list_family_names();

}  // namespace tavro::fc
