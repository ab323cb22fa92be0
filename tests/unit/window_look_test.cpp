// The window-look requests of the page and the virtual windows that keep them.
#include <gtest/gtest.h>

#include "host/virtual_windows.h"
#include "host/window_look.h"

namespace tavro {
namespace {

// These tests follow window-look data in both directions: rgba_of and effects_request_of turn JSON
// into optional values, and window_state_json turns the state held by VirtualWindows back into
// JSON. A refused request comes back empty, with the reason written to the error string passed in.
// Window state is kept under a label, so a test creates the label before changing it. Focus
// changes leave by a callback instead, which has to be registered before the first change it
// should see.
TEST(WindowLook, ColoursAreFourWholePartsOfAByte) {
    struct Case {
        const char* json;
        bool ok;
    } cases[] = {
        {"[18, 18, 18, 255]", true}, {"[0, 0, 0, 0]", true},      {"[256, 0, 0, 0]", false},
        {"[-1, 0, 0, 0]", false},    {"[1.5, 0, 0, 0]", false},   {"[0, 0, 0]", false},
        {"\"#121212\"", false},      {"[0, 0, 0, \"1\"]", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rgba_of(Json::parse(c.json)).has_value(), c.ok) << c.json;
    }
    EXPECT_EQ(*rgba_of(Json::parse("[250, 250, 250, 255]")), (Rgba{250, 250, 250, 255}));
}

TEST(WindowLook, EffectsTakeNamesAndAnOptionalColour) {
    std::string error;
    auto r = effects_request_of(Json::parse(R"({"effects": ["blur"], "color": [18, 18, 18, 110]})"),
                                error);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->effects, std::vector<std::string>{"blur"});
    EXPECT_EQ(*r->color, (Rgba{18, 18, 18, 110}));
    // A null colour counts as no colour, not as a bad one: the request must still parse, since its
    // color is read through the result.
    EXPECT_FALSE(
        effects_request_of(Json::parse(R"({"effects": ["micaDark"], "color": null})"), error)
            ->color);
    EXPECT_FALSE(effects_request_of(Json::parse(R"({"effects": "blur"})"), error));
    EXPECT_EQ(error, "effects must be a list of names");
    // The empty effects list is not what fails here; the error names the two-part colour.
    EXPECT_FALSE(effects_request_of(Json::parse(R"({"effects": [], "color": [1, 2]})"), error));
    EXPECT_EQ(error, "color must be [r, g, b, a] with parts 0..255");
}

TEST(VirtualWindows, KeepTheLookAndReportIt) {
    VirtualWindows w;
    w.create("main", true);
    w.maximize("main");
    w.set_background("main", {18, 18, 18, 255});
    w.set_effects("main", {"micaDark"}, Rgba{0, 0, 0, 0});
    w.set_shadow("main", false);
    Json j = window_state_json(*w.state("main"));
    EXPECT_EQ(j["maximized"], true);
    EXPECT_EQ(j["background"], Json::parse("[18, 18, 18, 255]"));
    EXPECT_EQ(j["effects"], Json::parse(R"(["micaDark"])"));
    EXPECT_EQ(j["shadow"], false);
    w.clear_effects("main");
    w.unmaximize("main");
    // The JSON is a snapshot, so it is built again after the changes. Clearing the effects also
    // drops their colour, which then reads as null.
    j = window_state_json(*w.state("main"));
    EXPECT_EQ(j["effects"], Json::array());
    EXPECT_TRUE(j["effectColor"].is_null());
    EXPECT_EQ(j["maximized"], false);
    EXPECT_FALSE(w.set_shadow("nowhere", true));
}

TEST(VirtualWindows, ReportEachFocusChangeOnce) {
    VirtualWindows w;
    w.create("main", true);
    w.create("mini-player", false);
    std::vector<std::pair<std::string, bool>> seen;
    w.on_focus_changed([&](const std::string& l, bool f) { seen.emplace_back(l, f); });
    w.set_focus("main");
    w.set_focus("main");
    // Moving focus gives two reports, the loss by main before the gain by mini-player.
    w.set_focus("mini-player");
    w.hide("mini-player");
    // main lost focus earlier, so minimizing it adds no report, while hiding the focused
    // mini-player did.
    w.minimize("main");
    std::vector<std::pair<std::string, bool>> want = {
        {"main", true}, {"main", false}, {"mini-player", true}, {"mini-player", false}};
    EXPECT_EQ(seen, want);
}

}  // namespace
}  // namespace tavro
