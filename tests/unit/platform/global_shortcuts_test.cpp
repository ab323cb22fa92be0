/*
 * Drives shortcut registration against a fake system backend and records what is delivered to
 * windows. Registration turns each text into an accelerator, grabs it from the backend and
 * remembers the label and the text as written; a key event looks the accelerator up and delivers
 * both. Errors come back as an optional text, so a false result from registering or unregistering
 * means success.
 */
#include "platform/global_shortcuts.h"

#include <gtest/gtest.h>

#include <set>

namespace tavro {
namespace {

class FakeBackend : public ShortcutBackend {
  public:
    // Both sets hold canonical spellings, so entries in taken must be written that way to match. A
    // refused grab leaves no trace in grabbed.
    bool grab(const Accelerator& a) override {
        if (taken.count(accelerator_text(a))) return false;
        grabbed.insert(accelerator_text(a));
        return true;
    }
    void ungrab(const Accelerator& a) override { grabbed.erase(accelerator_text(a)); }
    std::set<std::string> taken, grabbed;
};

struct Delivery {
    std::string label, shortcut;
    KeyState state;
};

// Member order matters: the backend and the delivery list are built before the shortcuts object
// that uses them and destroyed after it. The callback captures this, so a fixture has to stay
// where it was created.
struct Fixture {
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    std::vector<Delivery> delivered;
    GlobalShortcuts shortcuts{backend,
                              [this](const std::string& l, const std::string& s, KeyState k) {
                                  delivered.push_back({l, s, k});
                              }};
};

TEST(GlobalShortcuts, RegisteredPressReachesTheRegisteringWindowAsWritten) {
    Fixture f;
    ASSERT_FALSE(f.shortcuts.register_all({"CommandOrControl+Shift+P", "Alt+Left"}, "main"));
    EXPECT_EQ(f.backend->grabbed, (std::set<std::string>{"Control+Shift+P", "Alt+Left"}));
    EXPECT_TRUE(f.shortcuts.is_registered("Shift+Ctrl+P"));
    EXPECT_TRUE(f.shortcuts.key_event(*parse_accelerator("Ctrl+Shift+P"), KeyState::pressed));
    ASSERT_EQ(f.delivered.size(), 1u);
    EXPECT_EQ(f.delivered[0].label, "main");
    // The window gets its own spelling back, not the canonical "Control+Shift+P" that the backend
    // saw.
    EXPECT_EQ(f.delivered[0].shortcut, "CommandOrControl+Shift+P");
    EXPECT_FALSE(f.shortcuts.key_event(*parse_accelerator("Alt+Right"), KeyState::pressed));
    EXPECT_EQ(f.delivered.size(), 1u);
}

TEST(GlobalShortcuts, RegistrationIsAllOrNone) {
    struct Case {
        const char* name;
        std::vector<std::string> list;
        const char* error;
    };
    // Each list begins with a shortcut that would succeed alone, so a failure at the second entry
    // shows whether the first is rolled back. Errors quote the text as given, as with "Control+q"
    // for a repeat of "Ctrl+Q".
    const Case cases[] = {
        {"malformed", {"Ctrl+Q", "Ctrl+Nope"}, "invalid shortcut `Ctrl+Nope`"},
        {"held already",
         {"Ctrl+Q", "Ctrl+Shift+P"},
         "shortcut `Ctrl+Shift+P` is already registered"},
        {"twice in one list",
         {"Ctrl+Q", "Control+q"},
         "shortcut `Control+q` is already registered"},
        {"refused by the system",
         {"Ctrl+Q", "Alt+F4"},
         "shortcut `Alt+F4` is already held by another program"},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.backend->taken.insert("Alt+F4");
        ASSERT_FALSE(f.shortcuts.register_all({"Ctrl+Shift+P"}, "main"));
        auto err = f.shortcuts.register_all(c.list, "main");
        ASSERT_TRUE(err) << c.name;
        EXPECT_EQ(*err, c.error) << c.name;
        EXPECT_FALSE(f.shortcuts.is_registered("Ctrl+Q")) << c.name;
        // Only the grab made before the failing call may remain, which also shows that the
        // rollback does not release older ones.
        EXPECT_EQ(f.backend->grabbed, (std::set<std::string>{"Control+Shift+P"})) << c.name;
    }
}

TEST(GlobalShortcuts, UnregisterReleasesTheGrab) {
    Fixture f;
    ASSERT_FALSE(f.shortcuts.register_all({"Ctrl+A", "Ctrl+B", "Ctrl+C"}, "main"));
    // Another spelling releases the same shortcut, and one that is not held is no error.
    EXPECT_FALSE(f.shortcuts.unregister({"Control+a", "Ctrl+Z"}));  // Z was never held
    EXPECT_FALSE(f.shortcuts.is_registered("Ctrl+A"));
    EXPECT_FALSE(f.shortcuts.key_event(*parse_accelerator("Ctrl+A"), KeyState::pressed));
    // The valid entry comes first, so releasing while still parsing would already have dropped
    // Ctrl+B.
    EXPECT_EQ(*f.shortcuts.unregister({"Ctrl+B", "??"}), "invalid shortcut `??`");
    EXPECT_TRUE(f.shortcuts.is_registered("Ctrl+B"));  // nothing released on an error
    f.shortcuts.unregister_all();
    EXPECT_TRUE(f.backend->grabbed.empty());
    // Free again for a new registration.
    EXPECT_FALSE(f.shortcuts.register_all({"Ctrl+A"}, "mini-player"));
}

}  // namespace
}  // namespace tavro
