/*
 * Turns start, stop and window-system events into messages on one queue, which a single thread,
 * started on first need, works through in order. That thread alone adds and removes subscriptions,
 * so arming, disarming and event handling cannot overlap. The mutex guards the queue, the counters
 * and the hook flags, and is released before each call into the backend.
 */
#include "platform/topmost_guard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/window_rules.h"

namespace tavro {

TopmostGuard::TopmostGuard(std::shared_ptr<GuardBackend> backend) : backend_(std::move(backend)) {}

// Without a thread nothing was ever subscribed, so there is nothing to undo. quit_ is tested ahead
// of the queue, so waiting messages are dropped, and the thread gives up its subscriptions before
// the join returns.
TopmostGuard::~TopmostGuard() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void TopmostGuard::ensure_thread() {
    std::call_once(started_, [this] {
        try {
            thread_ = std::thread([this] { thread_main(); });
        } catch (const std::system_error& e) {
            std::fprintf(stderr, "failed to spawn thread: %s\n", e.what());
            std::abort();
        }
    });
}

// The target is stored before the arm message is posted, because the thread reads target_ when it
// reaches that message. The window is also raised at once on the calling thread, without waiting
// for the queue.
void TopmostGuard::start(WindowHandle w) {
    if (w == 0) return;
    target_.exchange(w);
    backend_->reassert(w);
    ensure_thread();
    post({Kind::arm});
}

// Clearing the target first disables an arm or event still in the queue: it reads 0 and neither
// subscribes nor raises.
void TopmostGuard::stop() {
    target_.exchange(0);
    ensure_thread();
    post({Kind::disarm});
}

void TopmostGuard::post_event(GuardEvent kind, WindowHandle window) {
    post({Kind::event, kind, window});
}

void TopmostGuard::post(Message m) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(m);
        ++posted_;
    }
    cv_.notify_all();
}

// With posted_ at 5 and handled_ at 3 this waits for 5; later posts do not prolong it. It must not
// run on the guard thread, which does the counting.
void TopmostGuard::flush() {
    ensure_thread();
    std::unique_lock lock(mutex_);
    std::size_t want = posted_;
    cv_.wait(lock, [&] { return handled_ >= want; });
}

int TopmostGuard::hook_count() {
    std::lock_guard lock(mutex_);
    return int(hooked_[0]) + int(hooked_[1]) + int(hooked_[2]);
}

void TopmostGuard::remove_hooks() {
    for (int i = 0; i < 3; ++i) {
        bool on;
        {
            std::lock_guard lock(mutex_);
            on = hooked_[i];
            hooked_[i] = false;
        }
        // Called outside the lock, since post() takes the same non-recursive mutex and a backend
        // that posts from inside the call would deadlock.
        if (on) backend_->unsubscribe(static_cast<GuardEvent>(i));
    }
}

void TopmostGuard::thread_main() {
    for (;;) {
        Message m;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return quit_ || !queue_.empty(); });
            if (quit_) break;
            m = queue_.front();
            queue_.pop_front();
        }
        switch (m.kind) {
            case Kind::arm: {
                // Dropping the old subscriptions first keeps a repeated start from subscribing
                // twice.
                remove_hooks();
                WindowHandle target = target_.load();
                if (target != 0 && backend_->subscribe(GuardEvent::foreground)) {
                    std::lock_guard lock(mutex_);
                    hooked_[0] = true;
                }
                bool armed;
                {
                    std::lock_guard lock(mutex_);
                    armed = hooked_[0];
                }
                // Focus and menu events are added only on top of a working foreground
                // subscription, and either may fail without disarming the guard.
                if (armed) {
                    for (GuardEvent e : {GuardEvent::focus, GuardEvent::menu_start}) {
                        bool ok = backend_->subscribe(e);
                        std::lock_guard lock(mutex_);
                        hooked_[static_cast<int>(e)] = ok;
                    }
                    backend_->reassert(target);
                }
                break;
            }
            case Kind::disarm:
                remove_hooks();
                break;
            case Kind::event:
                on_event(m.event, m.window);
                break;
            case Kind::flush:
                break;
        }
        {
            std::lock_guard lock(mutex_);
            ++handled_;
        }
        cv_.notify_all();
    }
    remove_hooks();
}

void TopmostGuard::on_event(GuardEvent kind, WindowHandle window) {
    // Events arriving after a disarm are stale.
    {
        std::lock_guard lock(mutex_);
        if (!hooked_[static_cast<int>(kind)]) return;
    }
    WindowHandle target = target_.load();
    if (target == 0 || !backend_->exists(target)) return;
    WindowHandle root = 0;
    if (window != 0) {
        root = backend_->root_of(window);
        if (root == 0) root = window;
        if (root == target) return;
    }
    if (kind == GuardEvent::foreground) {
        backend_->reassert(target);
        return;
    }
    // Focus and menu events raise the target only when a shell window, such as the taskbar, is
    // behind them.
    if (window == 0) return;
    auto cls = backend_->window_class(root);
    if (cls && !cls->empty() && is_shell_window_class(*cls)) backend_->reassert(target);
}

}  // namespace tavro
