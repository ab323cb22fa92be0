/*
 * Checks that an icon name is given out only when the icon file exists in one of the XDG data
 * folders, and that the result is empty otherwise. The folder settings and the file check are
 * passed in, so neither the environment nor the disk matters.
 */
#include "platform/icon_theme.h"

#include <gtest/gtest.h>

#include <string>

namespace tavro {
namespace {

TEST(IconTheme, NamesTheIconOnlyWhereATrayHostFindsIt) {
    struct Case {
        const char* what;
        // The values stand for HOME, XDG_DATA_HOME and XDG_DATA_DIRS in that order; null means
        // unset.
        XdgDataFolders folders;
        const char* icon_in;  // the data folder that holds the icon; nullptr: none does
        bool found;
    };
    const char* home = "/home/u";
    // An absolute XDG_DATA_HOME replaces the folder under HOME, while a relative or empty one
    // falls back to it.
    const Case cases[] = {
        {"the default system folder", {home, nullptr, nullptr}, "/usr/share", true},
        {"the default local folder", {home, nullptr, nullptr}, "/usr/local/share", true},
        {"the user's own folder", {home, nullptr, nullptr}, "/home/u/.local/share", true},
        {"XDG_DATA_HOME", {home, "/data", nullptr}, "/data", true},
        {"no HOME beside XDG_DATA_HOME", {home, "/data", nullptr}, "/home/u/.local/share", false},
        {"a relative XDG_DATA_HOME: HOME", {home, "data", nullptr}, "/home/u/.local/share", true},
        {"an empty XDG_DATA_HOME: HOME", {home, "", nullptr}, "/home/u/.local/share", true},
        {"a later entry of XDG_DATA_DIRS", {nullptr, nullptr, "/a:/opt/b/"}, "/opt/b", true},
        {"XDG_DATA_DIRS replaces the defaults", {nullptr, nullptr, "/a"}, "/usr/share", false},
        {"an empty XDG_DATA_DIRS: the defaults", {nullptr, nullptr, ""}, "/usr/share", true},
        {"relative entries are skipped", {nullptr, nullptr, "share:/b"}, "share", false},
        {"no icon anywhere", {home, nullptr, nullptr}, nullptr, false},
    };
    const std::string svg = "/icons/hicolor/scalable/apps/com.nuvix.tavroplayer.svg";
    for (const auto& c : cases) {
        // Paths are compared as exact text, so the entry "/opt/b/" must not lead to a doubled
        // slash. The null test comes first because a null icon_in cannot be joined to a string.
        auto exists = [&](const std::string& path) { return c.icon_in && path == c.icon_in + svg; };
        EXPECT_EQ(installed_icon_name("com.nuvix.tavroplayer", c.folders, exists),
                  c.found ? "com.nuvix.tavroplayer" : "")
            << c.what;
    }
}

}  // namespace
}  // namespace tavro
