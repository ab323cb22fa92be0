/*
 * Checks the window geometry, fullscreen and window material rules as plain functions of their
 * arguments, with tables of inputs and expected answers. No state passes from one test to the
 * next, and a failing row is identified by its name or its input values. The values sit on both
 * sides of a limit where the exact limit matters. The material answer is also checked as JSON
 * text, because its key order and its nulls are part of the result.
 */
#include "platform/window_rules.h"

#include <gtest/gtest.h>

#include "base/json_writer.h"

namespace tavro {
namespace {

TEST(MiniBoundary, ClampsEdgesInOrderAndKeepsTheSize) {
    // Rectangles are left, top, right, bottom, and clamping moves them without resizing. Left and
    // top are corrected first, right and bottom last, so the later edge wins when the window
    // doesn't fit: {-100, 0, 2000, 300} is 2100 wide, moves to left 0, then to right 1920, which
    // leaves left at 1920 - 2100 = -180.
    const Rect work{0, 0, 1920, 1040};
    struct Case {
        const char* name;
        Rect proposed;
        Rect expected;
    };
    const Case cases[] = {
        {"inside", {100, 100, 500, 400}, {100, 100, 500, 400}},
        {"past left", {-50, 100, 350, 400}, {0, 100, 400, 400}},
        {"past top", {100, -20, 500, 280}, {100, 0, 500, 300}},
        {"past right", {1700, 100, 2100, 400}, {1520, 100, 1920, 400}},
        {"past bottom (taskbar)", {100, 900, 500, 1200}, {100, 740, 500, 1040}},
        {"past left and top", {-10, -10, 390, 290}, {0, 0, 400, 300}},
        {"wider than the area ends on the right edge", {-100, 0, 2000, 300}, {-180, 0, 1920, 300}},
        {"taller than the area ends on the bottom edge",
         {0, -100, 300, 1200},
         {0, -260, 300, 1040}},
        {"onto another monitor", {2000, 100, 2400, 400}, {1520, 100, 1920, 400}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clamp_to_work_area(c.proposed, work), c.expected) << c.name;
    }
}

TEST(ForegroundFullscreen, ToleranceIsTwoPixelsOnEachMeasure) {
    // A difference of 2 pixels passes in either direction and 3 fails: a right edge at 1918 still
    // covers the monitor, one at 1917 doesn't. Being larger is no excuse either, as the frame 8
    // pixels past each edge shows.
    const Rect monitor{0, 0, 1920, 1080};
    struct Case {
        Rect window;
        bool expected;
    };
    const Case cases[] = {
        {{0, 0, 1920, 1080}, true},    {{2, 2, 1922, 1082}, true},  {{-2, -2, 1918, 1078}, true},
        {{0, 0, 1918, 1078}, true},    {{3, 0, 1923, 1080}, false}, {{0, 0, 1917, 1080}, false},
        {{-8, -8, 1928, 1088}, false},  // maximised with a frame past the edges
        {{0, 0, 1920, 1040}, false},    // the work area only
    };
    for (const auto& c : cases) {
        EXPECT_EQ(covers_monitor(c.window, monitor), c.expected)
            << c.window.left << "," << c.window.top << "," << c.window.right << ","
            << c.window.bottom;
    }
}

TEST(ForegroundFullscreen, EveryConditionMustHold) {
    // A window that meets all the conditions. Each row below changes one field of it, so a false
    // answer can be put down to that field alone.
    ForegroundWindow full;
    full.exists = full.visible = true;
    full.window_class = "mpv";
    full.rect = Rect{0, 0, 1920, 1080};
    full.monitor = Rect{0, 0, 1920, 1080};
    EXPECT_TRUE(foreground_is_fullscreen(full));

    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(ForegroundWindow&);
        bool expected;
    };
    const Case cases[] = {
        {"no foreground window", [](ForegroundWindow& w) { w.exists = false; }, false},
        {"hidden", [](ForegroundWindow& w) { w.visible = false; }, false},
        {"minimised", [](ForegroundWindow& w) { w.minimized = true; }, false},
        {"our own window", [](ForegroundWindow& w) { w.own_process = true; }, false},
        {"desktop or dock", [](ForegroundWindow& w) { w.desktop_or_dock = true; }, false},
        {"shell class", [](ForegroundWindow& w) { w.window_class = "Progman"; }, false},
        {"shell class in another case", [](ForegroundWindow& w) { w.window_class = "progman"; },
         true},
        {"unreadable class excludes nothing", [](ForegroundWindow& w) { w.window_class.reset(); },
         true},
        {"no rectangle", [](ForegroundWindow& w) { w.rect.reset(); }, false},
        {"no monitor", [](ForegroundWindow& w) { w.monitor.reset(); }, false},
    };
    for (const auto& c : cases) {
        // A fresh copy, so that one row's change doesn't carry over to the next.
        ForegroundWindow w = full;
        c.change(w);
        EXPECT_EQ(foreground_is_fullscreen(w), c.expected) << c.name;
    }
    for (const char* cls : {"Progman", "WorkerW", "CabinetWClass", "ExploreWClass", "Shell_TrayWnd",
                            "SHELLDLL_DefView", "NotifyIconOverflowWindow"}) {
        EXPECT_TRUE(is_fullscreen_excluded_class(cls)) << cls;
    }
}

TEST(MaterialCapabilities, FollowsTheBuildNumber) {
    // Blur holds from build 10240 up to 22620 and is gone at 22621; acrylic starts at 17763; mica
    // is off at 17763 and on at 22000. An unknown build gives no effects, even with the Windows
    // flag set.
    struct Case {
        std::optional<std::uint32_t> build;
        bool acrylic, mica, blur;
    };
    const Case cases[] = {
        {std::nullopt, false, false, false}, {10239, false, false, false},
        {10240, false, false, true},         {17762, false, false, true},
        {17763, true, false, true},          {22000, true, true, true},
        {22620, true, true, true},           {22621, true, true, false},
    };
    for (const auto& c : cases) {
        auto m = material_capabilities(true, c.build, std::nullopt);
        // value_or(0) serves the failure message alone: the row without a build is printed as 0.
        EXPECT_EQ(m.supports_acrylic, c.acrylic) << c.build.value_or(0);
        EXPECT_EQ(m.supports_mica, c.mica) << c.build.value_or(0);
        EXPECT_EQ(m.supports_blur, c.blur) << c.build.value_or(0);
    }
}

TEST(MaterialCapabilities, LinuxAnswerHasNullsAndKeysInOrder) {
    // Compared as text, so a reordered key fails. Unknown values keep their key and are written as
    // null, which the second answer keeps apart from a known false for the transparency setting.
    JsonWriter w;
    w.value(material_capabilities(false, std::nullopt, std::nullopt));
    EXPECT_EQ(
        w.str(),
        R"({"isWindows":false,"supportsAcrylic":false,"supportsMica":false,)"
        R"("supportsBlur":false,"systemTransparencyEnabled":null,"windowsBuildNumber":null})");
    JsonWriter w2;
    w2.value(material_capabilities(true, 22631u, false));
    EXPECT_EQ(
        w2.str(),
        R"({"isWindows":true,"supportsAcrylic":true,"supportsMica":true,)"
        R"("supportsBlur":false,"systemTransparencyEnabled":false,"windowsBuildNumber":22631})");
}

}  // namespace
}  // namespace tavro
