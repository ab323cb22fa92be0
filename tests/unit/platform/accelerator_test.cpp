/*
 * Feeds shortcut texts to the parser and compares the printed form with one canonical spelling.
 * Aliases, letter case and modifier order must all collapse into that spelling, since two texts
 * for the same keys have to compare equal. Texts that do not name exactly one key after distinct
 * modifiers must be refused.
 */
#include "platform/accelerator.h"

#include <gtest/gtest.h>

namespace tavro {
namespace {

TEST(Accelerator, ParsesIntoOneSpelling) {
    struct Case {
        const char* text;
        const char* expected;  // nullptr: refused
    };
    // Modifiers print in the order Super, Control, Alt, Shift, whatever order they came in. A plus
    // sign is both separator and key: "Ctrl++" is Control with the plus key, but "Ctrl++P" has a
    // key too many and "Ctrl+" has none. Function keys run from F1 to F24 without leading zeros.
    const Case cases[] = {
        {"CommandOrControl+Shift+P", "Control+Shift+P"},
        {"CmdOrCtrl+shift+p", "Control+Shift+P"},
        {"Shift+Control+P", "Control+Shift+P"},
        {"Alt+Left", "Alt+Left"},
        {"Alt+ArrowLeft", "Alt+Left"},
        {"Ctrl+Alt+Shift+Super+F12", "Super+Control+Alt+Shift+F12"},
        {"F5", "F5"},
        {"F24", "F24"},
        {"Control+Space", "Control+space"},
        {"Ctrl+KeyK", "Control+K"},
        {"Ctrl+Digit3", "Control+3"},
        {"Ctrl+7", "Control+7"},
        {"Ctrl++", "Control+plus"},
        {"Ctrl+Plus", "Control+plus"},
        {"Ctrl+,", "Control+comma"},
        {"Alt+PageUp", "Alt+Prior"},
        {"MediaPlayPause", "XF86AudioPlay"},
        {"MediaTrackNext", "XF86AudioNext"},
        {"Ctrl+Numpad5", "Control+KP_5"},
        {"Ctrl+Alt+NumpadAdd", "Control+Alt+KP_Add"},
        {"NumpadEnter", "KP_Enter"},
        {"Shift+PrintScreen", "Shift+Print"},
        {"Ctrl+Backquote", "Control+grave"},
        {"Numpad", nullptr},
        {" Ctrl + Shift + P ", "Control+Shift+P"},
        {"", nullptr},
        {"Ctrl", nullptr},
        {"Ctrl+Shift", nullptr},
        {"Ctrl+", nullptr},
        {"Ctrl++P", nullptr},
        {"Ctrl+P+Q", nullptr},
        {"Ctrl+Ctrl+P", nullptr},
        {"Ctrl+CommandOrControl+P", nullptr},
        {"P+Ctrl", nullptr},
        {"Ctrl+Bogus", nullptr},
        {"F0", nullptr},
        {"F25", nullptr},
        {"F05", nullptr},
        {"Ctrl+é", nullptr},
    };
    for (const auto& c : cases) {
        auto a = parse_accelerator(c.text);
        if (!c.expected) {
            EXPECT_FALSE(a) << c.text;
            continue;
        }
        // Assert rather than expect, because the next line dereferences the result.
        ASSERT_TRUE(a) << c.text;
        EXPECT_EQ(accelerator_text(*a), c.expected) << c.text;
        // The spelling reads back as the same accelerator.
        EXPECT_EQ(parse_accelerator(accelerator_text(*a)), a) << c.text;
    }
}

}  // namespace
}  // namespace tavro
