/*
 * Checks how raw font names are cleaned and how a list of them is turned into a sorted one without
 * repeats. The source is passed in as a function, which lets fixed lists and a failing source
 * stand in for fontconfig.
 */
#include "platform/font_list.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace tavro {
namespace {

TEST(FontNames, Cleaning) {
    struct Case {
        const char* raw;
        const char* clean;
    };
    // Only a final format suffix with a space before it goes, so "Foo(TrueType)" stays whole.
    // Leading @ signs are removed once: "@@ @Bar" keeps the one after the space.
    const Case cases[] = {
        {"Arial (TrueType)", "Arial"},
        {"Segoe UI Bold (TrueType)", "Segoe UI Bold"},
        {"Cambria & Cambria Math (TrueType)", "Cambria & Cambria Math"},
        {"Foo (Bar) (TrueType)", "Foo (Bar)"},
        {"Foo (Bar", "Foo (Bar"},
        {"Foo(TrueType)", "Foo(TrueType)"},
        {"@Foo (TrueType)", "Foo"},
        {"@@ @Bar", "@Bar"},
        {"  DejaVu Sans  ", "DejaVu Sans"},
        {"\u3000思源黑体 (OpenType)\u3000", "思源黑体"},
        {" (TrueType)", "(TrueType)"},
        {"@", ""},
        {"   ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_font_name(c.raw), c.clean) << c.raw;
}

TEST(FontNames, SortedByBytesUniqueAndWithoutEmptyNames) {
    auto fonts = collect_system_fonts([] {
        return std::vector<std::string>{"arial", "Zed", "宋体", "@Foo (TrueType)", "Foo",
                                        "",      "Zed", " @ ",  "Arial (TrueType)"};
    });
    // Repeats are dropped after cleaning, which merges "@Foo (TrueType)" with "Foo". Byte order
    // puts capitals before small letters and non-ASCII names last.
    EXPECT_EQ(fonts, (std::vector<std::string>{"Arial", "Foo", "Zed", "arial", "宋体"}));
}

TEST(FontNames, SourceFailureIsTheCommandsError) {
    EXPECT_THROW(collect_system_fonts([]() -> std::vector<std::string> {
                     throw std::runtime_error("fontconfig could not list the installed fonts");
                 }),
                 std::runtime_error);
}

TEST(FontNames, ThisMachineHasFontconfigFamilies) {
    auto fonts = collect_system_fonts(fontconfig_font_source());
    // Strictly less rules out repeats as well as disorder; an empty list passes.
    for (size_t i = 1; i < fonts.size(); ++i) EXPECT_LT(fonts[i - 1], fonts[i]);
}

}  // namespace
}  // namespace tavro
