// Window geometry: monitors, logical and physical pixels, size limits, and the virtual
// windows' records of them.
#include <gtest/gtest.h>

#include "host/virtual_windows.h"
#include "host/window_geometry.h"
#include "host/window_look.h"
#include "host/window_options.h"

namespace tavro {
namespace {

// A Rect holds its edges, not a size: {1920, 0, 4480, 1440} is 2560 wide and 1440 high. The work
// area is the part of the monitor that panels leave free.
Monitor monitor(const char* name, Rect area, Rect work, double scale) {
    return {name, area, work, scale};
}

// One monitor of the given scale, 3840x2160 physical with a 80 px panel at the bottom.
void on_screen(VirtualWindows& w, double scale) {
    w.set_monitors({monitor("A", {0, 0, 3840, 2160}, {0, 0, 3840, 2080}, scale)});
}

// A refused config is reported with the parser's error and replaced by a default one, so the
// calling test goes on to its own checks instead of reading an empty optional.
WindowConfig lyrics_config(const char* json) {
    std::string error;
    auto c = window_config_of("desktop-lyrics", Json::parse(json), error);
    EXPECT_TRUE(c) << error;
    return c.value_or(WindowConfig{});
}

// The window size is physical, the limits are logical and are multiplied by the scale before
// comparing. At 1.5 a limit of 300x75 becomes 450x112.5, rounded to 450x113. Width and height are
// limited separately, and without limits the scale has no effect on the size.
TEST(WindowGeometry, SizeLimitsAreLogicalAndScaleWithTheMonitor) {
    struct Case {
        Size physical;
        std::optional<Size> min, max;
        double scale;
        Size want;
    } cases[] = {
        {{100, 100}, Size{300, 75}, std::nullopt, 1, {300, 100}},
        {{100, 100}, Size{300, 75}, std::nullopt, 2, {600, 150}},
        {{1000, 1000}, std::nullopt, Size{300, 75}, 1.5, {450, 113}},
        {{500, 500}, Size{300, 420}, Size{300, 75}, 1, {300, 420}},  // the minimum wins
        {{500, 500}, std::nullopt, std::nullopt, 2, {500, 500}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clamp_size(c.physical, c.min, c.max, c.scale), c.want)
            << c.physical.width << "x" << c.physical.height << " at " << c.scale;
    }
}

// The window from 1800 to 2200 has 120 pixels of its width on the left monitor and 280 on the
// right, so the right one is chosen although the window starts on the left. With no monitors the
// answer is null, which callers must expect.
TEST(WindowGeometry, AWindowIsOnTheMonitorItOverlapsMostElseTheNearest) {
    std::vector<Monitor> two = {monitor("left", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1),
                                monitor("right", {1920, 0, 4480, 1440}, {1920, 0, 4480, 1400}, 2)};
    struct Case {
        Rect window;
        const char* want;
    } cases[] = {
        {{100, 100, 400, 200}, "left"},
        {{1800, 100, 2200, 200}, "right"},  // more of it on the right
        {{5000, 100, 5300, 200}, "right"},  // off both: the nearest centre
        {{-900, -900, -800, -800}, "left"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(monitor_for(two, c.window)->name, c.want) << c.window.left;
    }
    EXPECT_EQ(monitor_for({}, {0, 0, 1, 1}), nullptr);
}

// Both rectangles and the scale must survive the trip through JSON. The scale 1.5 is exact in
// binary, so a plain comparison is enough. A monitor without a size, with zero width or with scale
// 0 is refused, as a zero scale could not serve for conversions.
TEST(WindowGeometry, MonitorsReadBackWhatTheyWrite) {
    Monitor m = monitor("B", {1920, 0, 4480, 1440}, {1920, 24, 4480, 1440}, 1.5);
    std::string error;
    auto back = monitor_of(monitor_json(m), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->area, m.area);
    EXPECT_EQ(back->work, m.work);
    EXPECT_EQ(back->scale, 1.5);
    for (const char* bad : {R"({"position": {"x": 0, "y": 0}})",
                            R"({"position": {"x": 0, "y": 0}, "size": {"width": 0, "height": 9}})",
                            R"({"position": {"x": 0, "y": 0}, "size": {"width": 9, "height": 9},
                                "scaleFactor": 0})"}) {
        EXPECT_FALSE(monitor_of(Json::parse(bad), error)) << bad;
    }
}

TEST(WindowOptions, ReadTheCreationOptions) {
    WindowConfig c = lyrics_config(R"({"title": "Tavro Desktop Lyrics", "width": 900,
        "height": 280, "minWidth": 520, "minHeight": 160, "visible": false, "decorations": false,
        "transparent": true, "shadow": false, "skipTaskbar": true, "alwaysOnTop": true,
        "focusable": true, "center": true, "url": "/"})");
    EXPECT_EQ(c.title, "Tavro Desktop Lyrics");
    EXPECT_EQ(c.width, 900);
    EXPECT_EQ(c.min_height, 160);
    EXPECT_FALSE(c.decorations);
    EXPECT_TRUE(c.skip_taskbar);
    EXPECT_TRUE(c.always_on_top);
    EXPECT_TRUE(c.centered);
    // Without a position the window goes to the middle.
    EXPECT_TRUE(lyrics_config("{}").centered);
    // Giving a position turns centring off, so the window is created where the caller asked.
    EXPECT_FALSE(lyrics_config(R"({"x": 10, "y": 20})").centered);

    // Each bad option is refused with a message that names it, compared word for word. There is no
    // conversion between types: "10" is not a number and 1 is not true. "//example.com/" starts
    // with a slash but would name another host, so the check has to look past the first character.
    struct Bad {
        const char* json;
        const char* error;
    } bad[] = {
        {R"({"width": -5})", "width must be a positive number"},
        {R"({"x": "10"})", "x must be a number"},
        {R"({"visible": 1})", "visible must be true or false"},
        {R"({"url": "https://example.com/"})",
         "url must be a path of the application, starting with /"},
        {R"({"url": "//example.com/"})", "url must be a path of the application, starting with /"},
        {R"({"title": 3})", "title must be a text"},
    };
    for (const auto& b : bad) {
        std::string error;
        EXPECT_FALSE(window_config_of("mini-player", Json::parse(b.json), error)) << b.json;
        EXPECT_EQ(error, b.error) << b.json;
    }
}

// Sizes are scaled and limited first, then centred in the work area, not the full monitor. At
// scale 2, 900x280 becomes 1800x560, which gives x = (3840 - 1800) / 2 = 1020 and y = (2080 - 560)
// / 2 = 760. In the last row the minimum raises the size to 520x160 before centring; the other
// order would put the window off the middle.
TEST(VirtualWindows, CreationPlacesTheWindowInPhysicalPixels) {
    struct Case {
        double scale;
        const char* options;
        int x, y, width, height;
    } cases[] = {
        {1, R"({"width": 900, "height": 280, "center": true})", 1470, 900, 900, 280},
        {2, R"({"width": 900, "height": 280, "center": true})", 1020, 760, 1800, 560},
        {1.5, R"({"width": 300, "height": 75, "x": 100, "y": 40})", 150, 60, 450, 113},
        {1, R"({"width": 100, "height": 100, "minWidth": 520, "minHeight": 160})", 1660, 960, 520,
         160},
    };
    for (const auto& c : cases) {
        VirtualWindows w;
        on_screen(w, c.scale);
        ASSERT_TRUE(w.create(lyrics_config(c.options)));
        auto s = w.state("desktop-lyrics");
        EXPECT_EQ((std::array{s->x, s->y, s->width, s->height}),
                  (std::array{c.x, c.y, c.width, c.height}))
            << c.options << " at " << c.scale;
        EXPECT_EQ(s->scale_factor, c.scale);
        // A label names one window, so creating it again must fail.
        EXPECT_FALSE(w.create(lyrics_config(c.options))) << "a second window of one label";
    }
}

// The first monitor in the list counts, not the one at the origin. It is 1920 wide at scale 1, so
// the offset inside it is (1920 - 900) / 2 = 510. Using the scale of the other monitor would give
// 60 instead.
TEST(VirtualWindows, CentredWindowsGoToTheFirstMonitor) {
    VirtualWindows w;
    w.set_monitors({monitor("primary", {1920, 0, 3840, 1080}, {1920, 0, 3840, 1040}, 1),
                    monitor("left", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 2)});
    w.create(lyrics_config(R"({"width": 900, "height": 280, "center": true})"));
    EXPECT_EQ(w.state("desktop-lyrics")->x, 1920 + 510);
    EXPECT_EQ(w.current_monitor("desktop-lyrics")->name, "primary");
}

// Logical values are multiplied by the scale and rounded to the nearest pixel, so 10.4 gives 10
// and 10.6 gives 11. Physical values pass unchanged whatever the scale.
TEST(VirtualWindows, LogicalRequestsConvertWithTheWindowsScale) {
    struct Case {
        double scale;
        bool physical;
        double x, y, width, height;
        int want_x, want_y, want_width, want_height;
    } cases[] = {
        {1.5, false, 100, 200, 300, 75, 150, 300, 450, 113},
        {2, false, 100, 200, 300, 75, 200, 400, 600, 150},
        {2, true, 100, 200, 300, 75, 100, 200, 300, 75},
        {1, false, 10.4, 10.6, 300, 75, 10, 11, 300, 75},
    };
    for (const auto& c : cases) {
        VirtualWindows w;
        on_screen(w, c.scale);
        w.create("mini-player", false);
        ASSERT_TRUE(w.set_position("mini-player", c.x, c.y, c.physical));
        ASSERT_TRUE(w.set_size("mini-player", c.width, c.height, c.physical));
        auto s = w.state("mini-player");
        EXPECT_EQ((std::array{s->x, s->y, s->width, s->height}),
                  (std::array{c.want_x, c.want_y, c.want_width, c.want_height}))
            << c.scale << (c.physical ? " physical" : " logical");
    }
    // A label without a window makes the call return false; no window is created for it.
    VirtualWindows none;
    EXPECT_FALSE(none.set_position("mini-player", 0, 0, true));
}

// Geometry reports are sent for real changes only. The six limit and size calls below lead to just
// two resize reports, at 600x840 and 600x150, because the other calls leave the size as it was.
TEST(VirtualWindows, LimitsKeepTheSizeAndReportEachChangeOnce) {
    VirtualWindows w;
    on_screen(w, 2);
    w.create("mini-player", false);
    std::vector<std::string> seen;
    w.on_geometry_changed([&](const std::string&, const WindowState& s, bool moved, bool resized) {
        if (moved) seen.push_back("moved " + std::to_string(s.x) + "," + std::to_string(s.y));
        if (resized)
            seen.push_back("resized " + std::to_string(s.width) + "x" + std::to_string(s.height));
    });
    // The strip's order: min, max, then size, each 300 x height.
    w.set_min_size("mini-player", Size{300, 420});
    w.set_max_size("mini-player", Size{300, 420});
    w.set_size("mini-player", 300, 420, false);
    // The minimum is lowered before the maximum. Since the minimum wins over a smaller maximum, a
    // minimum still at 420 would hold the window at its old height.
    w.set_min_size("mini-player", Size{300, 75});
    w.set_max_size("mini-player", Size{300, 75});
    w.set_size("mini-player", 300, 75, false);
    w.set_position("mini-player", 5, 5, true);
    // Repeating the same position must add no second report.
    w.set_position("mini-player", 5, 5, true);
    // These are edges in physical pixels: 640 - 40 = 600 and 200 - 50 = 150, the size the window
    // already has, so only a move is reported.
    w.move_to("mini-player", {40, 50, 640, 200});
    std::vector<std::string> want = {"resized 600x840", "resized 600x150", "moved 5,5",
                                     "moved 40,50"};
    EXPECT_EQ(seen, want);
    // An empty value removes a limit. The window keeps its physical width of 600 afterwards, and
    // the removed minimum appears as null in the JSON.
    w.set_max_size("mini-player", std::nullopt);
    w.set_min_size("mini-player", std::nullopt);
    Json j = window_state_json(*w.state("mini-player"));
    EXPECT_TRUE(j["minSize"].is_null());
    EXPECT_EQ(j["width"], 600);
}

TEST(VirtualWindows, KeepTheCloseHoldAndThePointerAndFocusRequests) {
    VirtualWindows w;
    w.create(lyrics_config(R"({"focusable": true, "decorations": false, "skipTaskbar": true,
                               "transparent": true, "resizable": false})"));
    // A close hold is set for a numbered stream, so the stream is opened first, and the same
    // number is used later to release the hold.
    w.close_holds()->stream_opened(1);
    w.set_hold_close("desktop-lyrics", true, 1);
    w.set_ignore_cursor_events("desktop-lyrics", true);
    // The window was created focusable, so the false found in the JSON shows that later requests
    // replace the creation options in the record.
    w.set_focusable("desktop-lyrics", false);
    Json j = window_state_json(*w.state("desktop-lyrics"));
    for (const char* key : {"holdClose", "ignoreCursorEvents", "skipTaskbar", "transparent"}) {
        EXPECT_EQ(j[key], true) << key;
    }
    for (const char* key : {"focusable", "decorations", "resizable"}) {
        EXPECT_EQ(j[key], false) << key;
    }
    w.set_hold_close("desktop-lyrics", false, 1);
    EXPECT_FALSE(w.state("desktop-lyrics")->hold_close);
    // An unknown label gets its own answer instead of a plain false, so the caller can tell a
    // missing window from other outcomes.
    EXPECT_EQ(w.set_hold_close("nowhere", true, 1), CloseHoldAnswer::NoWindow);
}

}  // namespace
}  // namespace tavro
