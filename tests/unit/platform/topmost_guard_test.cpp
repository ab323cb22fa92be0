/*
 * Runs TopmostGuard against a recording fake and compares the exact sequence of calls it makes. A
 * test shares a FakeBackend with the guard, issues start, stop or post_event, then calls flush
 * before it reads the log or the counters, since requests may still be pending until then. Reading
 * the log with take also empties it, so the calls made while arming have to be taken off before
 * the effect of a single event can be checked.
 */
#include "platform/topmost_guard.h"

#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace tavro {
namespace {

// Methods that touch the shared data lock m, so the guard may call them from a thread other than
// the test's. Tests fill the public sets and maps directly, without the lock, and so must do it
// while the guard has nothing pending.
class FakeBackend : public GuardBackend {
  public:
    bool subscribe(GuardEvent kind) override {
        std::lock_guard lock(m);
        // Logged before the refusal is decided, so a failed attempt shows in the log too.
        log.push_back("sub " + name(kind));
        if (refuse.count(kind)) return false;
        active.insert(kind);
        return true;
    }
    void unsubscribe(GuardEvent kind) override {
        std::lock_guard lock(m);
        log.push_back("unsub " + name(kind));
        active.erase(kind);
    }
    bool exists(WindowHandle w) override {
        std::lock_guard lock(m);
        return !gone.count(w);
    }
    WindowHandle root_of(WindowHandle w) override {
        std::lock_guard lock(m);
        auto it = roots.find(w);
        // 0 means no root is known. With {70, 7}, root_of(70) gives 7 but root_of(7) gives 0, so
        // the target can't be recognised by its own root.
        return it == roots.end() ? 0 : it->second;
    }
    std::optional<std::string> window_class(WindowHandle w) override {
        std::lock_guard lock(m);
        auto it = classes.find(w);
        if (it == classes.end()) return std::nullopt;
        return it->second;
    }
    void reassert(WindowHandle w) override {
        std::lock_guard lock(m);
        log.push_back("raise " + std::to_string(w));
    }
    static std::string name(GuardEvent k) {
        return k == GuardEvent::foreground ? "fg" : k == GuardEvent::focus ? "focus" : "menu";
    }
    std::vector<std::string> take() {
        std::lock_guard lock(m);
        auto out = log;
        log.clear();
        return out;
    }

    std::mutex m;
    std::vector<std::string> log;
    std::set<GuardEvent> refuse, active;
    std::set<WindowHandle> gone;
    std::map<WindowHandle, WindowHandle> roots;
    std::map<WindowHandle, std::string> classes;
};

using Log = std::vector<std::string>;

TEST(TopmostGuard, ArmRaisesThenSubscribesInOrderAndRaisesAgain) {
    auto fake = std::make_shared<FakeBackend>();
    TopmostGuard guard(fake);
    guard.start(7);
    guard.flush();
    EXPECT_EQ(fake->take(), (Log{"raise 7", "sub fg", "sub focus", "sub menu", "raise 7"}));
    EXPECT_EQ(guard.hook_count(), 3);
    guard.stop();
    guard.flush();
    // Hooks come off in the order they went on, not in reverse.
    EXPECT_EQ(fake->take(), (Log{"unsub fg", "unsub focus", "unsub menu"}));
    EXPECT_EQ(guard.hook_count(), 0);
}

TEST(TopmostGuard, StopBeforeStartInstallsNothing) {
    auto fake = std::make_shared<FakeBackend>();
    TopmostGuard guard(fake);
    guard.stop();
    guard.flush();
    EXPECT_EQ(fake->take(), Log{});
    EXPECT_EQ(guard.hook_count(), 0);
}

TEST(TopmostGuard, QuickStartThenStopEndsWithoutHooks) {
    auto fake = std::make_shared<FakeBackend>();
    TopmostGuard guard(fake);
    // With no flush between the pairs, how many starts take effect is left open, so just the end
    // state is compared, not the log.
    for (int i = 0; i < 50; ++i) {
        guard.start(9);
        guard.stop();
    }
    guard.flush();
    EXPECT_EQ(guard.hook_count(), 0);
    EXPECT_EQ(guard.target(), 0u);
}

TEST(TopmostGuard, FailedForegroundSubscriptionLeavesTheSetEmpty) {
    auto fake = std::make_shared<FakeBackend>();
    fake->refuse = {GuardEvent::foreground};
    TopmostGuard guard(fake);
    guard.start(7);
    guard.flush();
    // The log ends at the refused foreground hook: focus and menu are not tried and the second
    // raise does not follow.
    EXPECT_EQ(fake->take(), (Log{"raise 7", "sub fg"}));
    EXPECT_EQ(guard.hook_count(), 0);
}

TEST(TopmostGuard, OptionalSubscriptionsMayFail) {
    auto fake = std::make_shared<FakeBackend>();
    fake->refuse = {GuardEvent::focus};
    TopmostGuard guard(fake);
    guard.start(7);
    guard.flush();
    // A refused focus hook stops neither the menu hook nor the second raise; the count is 3 - 1 =
    // 2.
    EXPECT_EQ(fake->take(), (Log{"raise 7", "sub fg", "sub focus", "sub menu", "raise 7"}));
    EXPECT_EQ(guard.hook_count(), 2);
}

TEST(TopmostGuard, RearmingFromAnotherWindowGuardsOnlyThatOne) {
    auto fake = std::make_shared<FakeBackend>();
    TopmostGuard guard(fake);
    guard.start(7);
    guard.start(8);
    guard.flush();
    fake->take();
    guard.post_event(GuardEvent::foreground, 100);
    guard.flush();
    EXPECT_EQ(fake->take(), Log{"raise 8"});
}

TEST(TopmostGuard, EventRules) {
    // A foreground event raises for windows other than the target and its child, even for handle
    // 0. Focus and menu events need a shell class in its exact case: window 20 is "Shell_TrayWnd"
    // and counts, window 50 is "progman" and does not.
    struct Case {
        const char* name;
        GuardEvent kind;
        WindowHandle window;
        bool raises;
    };
    // 7 is guarded; 70 is a child of 7; 20 a panel; 30 an ordinary window; 40 unreadable.
    const Case cases[] = {
        {"foreground change", GuardEvent::foreground, 30, true},
        {"foreground without a window", GuardEvent::foreground, 0, true},
        {"foreground of the target itself", GuardEvent::foreground, 7, false},
        {"foreground of the target's child", GuardEvent::foreground, 70, false},
        {"focus in the shell", GuardEvent::focus, 20, true},
        {"menu in the shell", GuardEvent::menu_start, 20, true},
        {"focus between ordinary windows", GuardEvent::focus, 30, false},
        {"focus without a window", GuardEvent::focus, 0, false},
        {"focus in a class of the wrong case", GuardEvent::focus, 50, false},
        {"focus in an unreadable class", GuardEvent::focus, 40, false},
    };
    auto fake = std::make_shared<FakeBackend>();
    fake->roots = {{70, 7}, {21, 20}};
    fake->classes = {{20, "Shell_TrayWnd"}, {30, "firefox"}, {50, "progman"}};
    TopmostGuard guard(fake);
    guard.start(7);
    guard.flush();
    fake->take();
    for (const auto& c : cases) {
        guard.post_event(c.kind, c.window);
        guard.flush();
        EXPECT_EQ(fake->take(), c.raises ? Log{"raise 7"} : Log{}) << c.name;
    }
    // The same event raised 7 in the first case; now exists(7) is false.
    fake->gone.insert(7);
    guard.post_event(GuardEvent::foreground, 30);
    guard.flush();
    EXPECT_EQ(fake->take(), Log{}) << "a destroyed target is left alone";
    guard.stop();
    guard.flush();
    fake->take();
    guard.post_event(GuardEvent::foreground, 30);
    guard.flush();
    EXPECT_EQ(fake->take(), Log{}) << "no events after disarm";
}

}  // namespace
}  // namespace tavro
