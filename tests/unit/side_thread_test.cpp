/*
 * Checks that a SideThread runs successive tasks on one thread other than the caller's, turns a
 * task down while another is running, and completes a started task before its owner is gone. A
 * promise keeps the first task inside the thread, so the refusal is seen at a known moment and
 * does not depend on timing.
 */
#include "base/side_thread.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace tavro {
namespace {

// Starts a task, retrying while the previous one is still finishing.
bool start_when_free(SideThread& t, std::function<void()> task) {
    // The task's result can arrive before the thread is free again, so a single refusal is no
    // failure; 10000 tries one millisecond apart wait at least ten seconds.
    for (int i = 0; i < 10000; ++i) {
        if (t.try_start(task)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(SideThread, RunsEachTaskOnTheSameThreadAndRefusesWhileBusy) {
    SideThread side;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<std::thread::id> first;
    ASSERT_TRUE(side.try_start([&] {
        first.set_value(std::this_thread::get_id());
        released.wait();
    }));
    const auto first_id = first.get_future().get();
    EXPECT_NE(first_id, std::this_thread::get_id());
    EXPECT_FALSE(side.try_start([] {})) << "busy: the caller does the work itself";
    release.set_value();

    std::promise<std::thread::id> second;
    ASSERT_TRUE(start_when_free(side, [&] { second.set_value(std::this_thread::get_id()); }));
    EXPECT_EQ(second.get_future().get(), first_id);
}

TEST(SideThread, StopsWithItsOwner) {
    // Declared outside the inner block so that it outlives the thread whose task writes to it.
    std::atomic<bool> ran{false};
    {
        SideThread side;
        ASSERT_TRUE(side.try_start([&] { ran = true; }));
    }
    EXPECT_TRUE(ran) << "a started task finishes before the thread is joined";
    SideThread never_started;  // no thread to join
}

}  // namespace
}  // namespace tavro
