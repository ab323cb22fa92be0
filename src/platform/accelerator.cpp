/*
 * Reduces the many spellings of a shortcut to one modifier mask and one X keysym name.
 * parse_accelerator splits the text at '+', trims spaces from each part and tries it first as a
 * modifier through modifier_of, then as a key through key_of. Both work on lower-cased tokens, so
 * case never matters. accelerator_text goes the other way, and what it writes for a parsed
 * accelerator parses back to an equal one.
 */
#include "platform/accelerator.h"

#include <cctype>
#include <map>
#include <vector>

namespace tavro {

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 127 have where char is signed.
std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Expects a token that is already lower-cased. Synonyms share one bit, which is how
// parse_accelerator sees "Ctrl+Control+P" as a repeated modifier.
std::optional<unsigned> modifier_of(const std::string& t) {
    static const std::map<std::string, unsigned> names = {
        {"shift", mod_shift},          {"control", mod_control},
        {"ctrl", mod_control},         {"commandorcontrol", mod_control},
        {"cmdorctrl", mod_control},    {"commandorctrl", mod_control},
        {"cmdorcontrol", mod_control}, {"alt", mod_alt},
        {"option", mod_alt},           {"altgr", mod_alt},
        {"super", mod_super},          {"meta", mod_super},
        {"command", mod_super},        {"cmd", mod_super},
    };
    auto it = names.find(t);
    if (it == names.end()) return std::nullopt;
    return it->second;
}

// Tries the forms from the most specific to the most general: single characters, browser key
// codes, keypad digits, function keys, the alias table, and last the keysym names themselves.
// Letters come out in upper case, so "p", "P" and "KeyP" all give "P".
std::optional<std::string> key_of(std::string_view token) {
    std::string t = lower(token);
    if (t.size() == 1) {
        char c = t[0];
        if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
        if (c >= '0' && c <= '9') return t;
        static const std::map<char, std::string> punct = {
            {',', "comma"},       {'.', "period"},      {'/', "slash"},        {';', "semicolon"},
            {'\'', "apostrophe"}, {'[', "bracketleft"}, {']', "bracketright"}, {'\\', "backslash"},
            {'-', "minus"},       {'=', "equal"},       {'`', "grave"},
        };
        // A lone '+' is not in this table; parse_accelerator turns it into "plus" before it gets
        // here.
        auto it = punct.find(c);
        if (it != punct.end()) return it->second;
        return std::nullopt;
    }
    // Browser key codes ("KeyP", "Digit1") as the page's key capture reports them.
    if (t.size() == 4 && t.starts_with("key") && t[3] >= 'a' && t[3] <= 'z')
        return std::string(1, static_cast<char>(t[3] - 'a' + 'A'));
    if (t.size() == 6 && t.starts_with("digit") && t[5] >= '0' && t[5] <= '9')
        return std::string(1, t[5]);
    // "Numpad0".."Numpad9", as a key capture reports the keypad's digits.
    if (t.size() == 7 && t.starts_with("numpad") && t[6] >= '0' && t[6] <= '9')
        return "KP_" + std::string(1, t[6]);
    // Lets the form produced for keypad digits be read again: "KP_7" is lower-cased to "kp_7", and
    // the character from index 3 on gives "KP_7".
    if (t.size() == 4 && t.starts_with("kp_") && t[3] >= '0' && t[3] <= '9')
        return "KP_" + t.substr(3);
    // Two or three characters starting with 'f' can only be a function key, since no alias or
    // keysym in the table below has that shape. Returning null early therefore hides no other key.
    if (t.size() >= 2 && t.size() <= 3 && t[0] == 'f') {
        int n = 0;
        for (size_t i = 1; i < t.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(t[i]))) return std::nullopt;
            n = n * 10 + (t[i] - '0');
        }
        // Accepts F1 to F24 without a leading zero. "f12" builds n as 1, then 12, and gives "F12";
        // "f05" is stopped by the zero test and "f25" by the range.
        if (n >= 1 && n <= 24 && t[1] != '0') return "F" + std::to_string(n);
        return std::nullopt;
    }
    static const std::map<std::string, std::string> named = {
        {"left", "Left"},
        {"arrowleft", "Left"},
        {"right", "Right"},
        {"arrowright", "Right"},
        {"up", "Up"},
        {"arrowup", "Up"},
        {"down", "Down"},
        {"arrowdown", "Down"},
        {"space", "space"},
        {"enter", "Return"},
        {"return", "Return"},
        {"tab", "Tab"},
        {"backspace", "BackSpace"},
        {"delete", "Delete"},
        {"insert", "Insert"},
        {"home", "Home"},
        {"end", "End"},
        {"pageup", "Prior"},
        {"pagedown", "Next"},
        {"escape", "Escape"},
        {"esc", "Escape"},
        {"plus", "plus"},
        {"comma", "comma"},
        {"period", "period"},
        {"minus", "minus"},
        {"equal", "equal"},
        {"slash", "slash"},
        {"backslash", "backslash"},
        {"semicolon", "semicolon"},
        {"quote", "apostrophe"},
        {"backquote", "grave"},
        {"bracketleft", "bracketleft"},
        {"bracketright", "bracketright"},
        {"numpadadd", "KP_Add"},
        {"numpadsubtract", "KP_Subtract"},
        {"numpadmultiply", "KP_Multiply"},
        {"numpaddivide", "KP_Divide"},
        {"numpaddecimal", "KP_Decimal"},
        {"numpadenter", "KP_Enter"},
        {"numpadequal", "KP_Equal"},
        {"capslock", "Caps_Lock"},
        {"numlock", "Num_Lock"},
        {"scrolllock", "Scroll_Lock"},
        {"pause", "Pause"},
        {"printscreen", "Print"},
        {"contextmenu", "Menu"},
        {"intlbackslash", "less"},
        {"mediaplaypause", "XF86AudioPlay"},
        {"mediaplay", "XF86AudioPlay"},
        {"mediastop", "XF86AudioStop"},
        {"mediatracknext", "XF86AudioNext"},
        {"medianexttrack", "XF86AudioNext"},
        {"mediatrackprevious", "XF86AudioPrev"},
        {"mediaprevioustrack", "XF86AudioPrev"},
        {"audiovolumeup", "XF86AudioRaiseVolume"},
        {"volumeup", "XF86AudioRaiseVolume"},
        {"audiovolumedown", "XF86AudioLowerVolume"},
        {"volumedown", "XF86AudioLowerVolume"},
        {"audiovolumemute", "XF86AudioMute"},
        {"volumemute", "XF86AudioMute"},
    };
    auto it = named.find(t);
    if (it != named.end()) return it->second;
    // The one spelling reads back: keysym names such as "Prior" or "XF86AudioPlay".
    for (const auto& [alias, keysym] : named) {
        // Compares against the values of the table, so "prior" finds the entry for "pageup" and
        // returns "Prior". Where several aliases share a keysym the first match is as good as
        // another. A new keysym that reaches the table is readable in both forms without further
        // work.
        if (lower(keysym) == t) return keysym;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // "Ctrl++" names the plus key: a '+' right after a separator is a key, not a separator.
    for (size_t i = 0; i < text.size(); ++i) {
        // In "Ctrl++" the '+' at index 4 ends "Ctrl" and moves start to 5; the one at index 5
        // equals start, so it is kept and becomes the last part.
        if (text[i] == '+' && i > start) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The rest after the last separator is always a part, even when empty: "Ctrl+" leaves an empty
    // one, which the loop below refuses.
    parts.push_back(text.substr(start));
    Accelerator a;
    bool have_key = false;
    for (auto raw : parts) {
        while (!raw.empty() && raw.front() == ' ') raw.remove_prefix(1);
        while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
        if (raw.empty()) return std::nullopt;
        // Modifiers must come before the key, so "P+Ctrl" is refused through have_key. The mask
        // test refuses a modifier whose bit is already set.
        if (auto m = modifier_of(lower(raw))) {
            if (have_key || (a.modifiers & *m)) return std::nullopt;
            a.modifiers |= *m;
            continue;
        }
        auto key = raw == "+" ? std::optional<std::string>("plus") : key_of(raw);
        if (!key || have_key) return std::nullopt;
        a.key = *key;
        have_key = true;
    }
    if (!have_key) return std::nullopt;
    return a;
}

// The order of these tests is the fixed order of the output, whatever order was typed:
// "shift+ctrl+p" comes back as "Control+Shift+P".
std::string accelerator_text(const Accelerator& a) {
    std::string out;
    if (a.modifiers & mod_super) out += "Super+";
    if (a.modifiers & mod_control) out += "Control+";
    if (a.modifiers & mod_alt) out += "Alt+";
    if (a.modifiers & mod_shift) out += "Shift+";
    return out + a.key;
}

}  // namespace tavro
