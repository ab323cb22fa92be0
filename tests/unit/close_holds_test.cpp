// Close holds of the headless host: each hold belongs to the page (event stream) that took it.
#include <gtest/gtest.h>

#include <vector>

#include "host/close_holds.h"
#include "host/virtual_windows.h"
#include "host/window_look.h"
#include "host/window_options.h"

namespace tavro {
namespace {

// Open and End concern a page's event stream, Hold and Release become one call with true or false,
// and Forget drops a window.
enum class Do { Open, End, Hold, Release, Forget };

// Open and End ignore the label and Forget ignores the stream, so the defaults fill whatever a
// step does not use.
struct Step {
    Do what;
    std::uint64_t stream = 0;
    const char* label = "w";
    bool ok = true;  // what a hold or release answers
};

// Replays short histories of pages and windows, and asks at the end whether window "w" is held.
// Late or repeated messages from an old page must not disturb the hold of a newer one.
TEST(CloseHolds, AHoldLastsWhileThePageThatTookItIsOpen) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool held;
    };
    // A hold is a yes or no for each pair of page and window, not a count: two holds by page 1 are
    // undone by one release, while holds by pages 1 and 2 need both to go.
    const Case cases[] = {
        {"hold", {{Do::Open, 1}, {Do::Hold, 1}}, true},
        {"release", {{Do::Open, 1}, {Do::Hold, 1}, {Do::Release, 1}}, false},
        {"held twice by one page, released once",
         {{Do::Open, 1}, {Do::Hold, 1}, {Do::Hold, 1}, {Do::Release, 1}},
         false},
        {"reload that does not listen",
         {{Do::Open, 1}, {Do::Hold, 1}, {Do::End, 1}, {Do::Open, 2}},
         false},
        {"reload that listens again",
         {{Do::Open, 1}, {Do::Hold, 1}, {Do::End, 1}, {Do::Open, 2}, {Do::Hold, 2}},
         true},
        {"late end of the old page after the new one held",
         {{Do::Open, 1}, {Do::Hold, 1}, {Do::Open, 2}, {Do::Hold, 2}, {Do::End, 1}},
         true},
        {"the old page's end noticed twice",
         {{Do::Open, 1}, {Do::Hold, 1}, {Do::End, 1}, {Do::Open, 2}, {Do::Hold, 2}, {Do::End, 1}},
         true},
        {"late release of the old page",
         {{Do::Open, 1},
          {Do::Hold, 1},
          {Do::Open, 2},
          {Do::Hold, 2},
          {Do::End, 1},
          {Do::Release, 1}},
         true},
        {"late hold of a page that has gone",
         {{Do::Open, 1}, {Do::End, 1}, {Do::Hold, 1, "w", false}},
         false},
        {"hold of a stream never opened", {{Do::Hold, 7, "w", false}}, false},
        {"two pages hold, one goes",
         {{Do::Open, 1}, {Do::Open, 2}, {Do::Hold, 1}, {Do::Hold, 2}, {Do::End, 1}},
         true},
        {"two pages hold, one releases",
         {{Do::Open, 1}, {Do::Open, 2}, {Do::Hold, 1}, {Do::Hold, 2}, {Do::Release, 2}},
         true},
        {"two pages hold, both go",
         {{Do::Open, 1}, {Do::Open, 2}, {Do::Hold, 1}, {Do::Hold, 2}, {Do::End, 2}, {Do::End, 1}},
         false},
        {"another window's hold", {{Do::Open, 1}, {Do::Hold, 1, "other"}}, false},
        {"a page holding two windows goes",
         {{Do::Open, 1}, {Do::Hold, 1, "other"}, {Do::Hold, 1}, {Do::End, 1}},
         false},
        {"the window went", {{Do::Open, 1}, {Do::Hold, 1}, {Do::Forget, 0}}, false},
    };
    for (const auto& c : cases) {
        CloseHolds holds;
        for (const auto& s : c.steps) {
            switch (s.what) {
                case Do::Open:
                    holds.stream_opened(s.stream);
                    break;
                case Do::End:
                    holds.stream_ended(s.stream);
                    break;
                case Do::Hold:
                case Do::Release:
                    // A late hold from an ended stream must answer false, but a late release
                    // answers true and changes nothing.
                    EXPECT_EQ(holds.set(s.label, s.stream, s.what == Do::Hold), s.ok) << c.name;
                    break;
                case Do::Forget:
                    holds.forget_window(s.label);
                    break;
            }
        }
        // Only "w" is asked about, so a hold on "other" reads as not held.
        EXPECT_EQ(holds.held("w"), c.held) << c.name;
    }
}

TEST(CloseHolds, TheVirtualWindowReportsItsHoldAndANewWindowStartsWithout) {
    VirtualWindows w;
    std::string error;
    auto config = window_config_of("desktop-lyrics", Json::object(), error);
    ASSERT_TRUE(config) << error;
    w.create(*config);
    w.close_holds()->stream_opened(5);
    // A hold needs an open stream. Giving none and giving one that was not opened get the same
    // answer.
    EXPECT_EQ(w.set_hold_close("desktop-lyrics", true, std::nullopt),
              CloseHoldAnswer::StreamNotOpen);
    EXPECT_EQ(w.set_hold_close("desktop-lyrics", true, 6), CloseHoldAnswer::StreamNotOpen);
    // Stream 5 is open here, so the unknown window alone decides the answer.
    EXPECT_EQ(w.set_hold_close("nowhere", true, 5), CloseHoldAnswer::NoWindow);
    EXPECT_FALSE(w.state("desktop-lyrics")->hold_close);

    ASSERT_EQ(w.set_hold_close("desktop-lyrics", true, 5), CloseHoldAnswer::Done);
    EXPECT_EQ(window_state_json(*w.state("desktop-lyrics"))["holdClose"], true);
    // Stream 5 stays open throughout, so it is the window's destruction, not the end of the page,
    // that must clear the hold before the same label is used again.
    w.destroy("desktop-lyrics");
    w.create(*config);
    EXPECT_FALSE(w.state("desktop-lyrics")->hold_close);
}

}  // namespace
}  // namespace tavro
