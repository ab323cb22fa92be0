#pragma once
// Accelerator strings of the page ("CommandOrControl+Shift+P", "Alt+Left") as a modifier set
// and one key, so the same shortcut written two ways is one grab.
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

enum Modifier : unsigned { mod_shift = 1, mod_control = 2, mod_alt = 4, mod_super = 8 };

struct Accelerator {
    unsigned modifiers = 0;
    // The X keysym name of the key ("P", "Left", "F5", "space", "XF86AudioPlay").
    std::string key;
    bool operator==(const Accelerator&) const = default;
    bool operator<(const Accelerator& o) const {
        return modifiers != o.modifiers ? modifiers < o.modifiers : key < o.key;
    }
};

// Null for an empty part, an unknown token, a repeated modifier, no key or two keys.
std::optional<Accelerator> parse_accelerator(std::string_view text);

// The one spelling of an accelerator: modifiers in a fixed order, then the key.
std::string accelerator_text(const Accelerator& a);

}  // namespace tavro
