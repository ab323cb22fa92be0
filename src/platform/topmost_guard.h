#pragma once
// Keeps one window at the top of the always-on-top band: a thread of its own arms and
// disarms window-system subscriptions and re-asserts the target after each event.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tavro {

using WindowHandle = std::uintptr_t;  // 0: none

enum class GuardEvent { foreground, focus, menu_start };

// The window system as the guard sees it. Every call is made on the guard thread.
class GuardBackend {
  public:
    virtual ~GuardBackend() = default;
    // Starts delivering events of that kind through TopmostGuard::post_event; false when
    // the subscription cannot be made.
    virtual bool subscribe(GuardEvent kind) = 0;
    virtual void unsubscribe(GuardEvent kind) = 0;
    virtual bool exists(WindowHandle w) = 0;
    // The top-level window that holds w; 0 when unknown.
    virtual WindowHandle root_of(WindowHandle w) = 0;
    virtual std::optional<std::string> window_class(WindowHandle w) = 0;
    // Raises w to the top of the always-on-top band without activating it.
    virtual void reassert(WindowHandle w) = 0;
};

class TopmostGuard {
  public:
    explicit TopmostGuard(std::shared_ptr<GuardBackend> backend);
    ~TopmostGuard();

    // Makes w the guarded window and arms the guard (no-op for 0).
    void start(WindowHandle w);
    void stop();
    // Delivered by the backend's subscriptions, from any thread.
    void post_event(GuardEvent kind, WindowHandle window);

    WindowHandle target() const { return target_.load(); }
    // Waits until the guard thread has handled everything posted so far (tests).
    void flush();
    // The subscriptions held now (tests and the headless host's window state).
    int hook_count();

  private:
    enum class Kind { arm, disarm, event, flush };
    struct Message {
        Kind kind;
        GuardEvent event = GuardEvent::foreground;
        WindowHandle window = 0;
    };
    void ensure_thread();
    void post(Message m);
    void thread_main();
    void remove_hooks();
    void on_event(GuardEvent kind, WindowHandle window);

    std::shared_ptr<GuardBackend> backend_;
    std::atomic<WindowHandle> target_{0};
    std::once_flag started_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Message> queue_;
    std::size_t posted_ = 0;
    std::size_t handled_ = 0;
    bool quit_ = false;
    // Owned by the guard thread; read under mutex_ for hook_count().
    bool hooked_[3] = {false, false, false};
};

}  // namespace tavro
