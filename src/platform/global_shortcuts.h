#pragma once
// System-wide shortcuts the page registers: the register of what is held, the window system's
// grabs behind an interface, and the delivery of presses to the registering window.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/accelerator.h"

namespace tavro {

class ShortcutBackend {
  public:
    virtual ~ShortcutBackend() = default;
    // False when the window system refuses (another program holds the key).
    virtual bool grab(const Accelerator& a) = 0;
    virtual void ungrab(const Accelerator& a) = 0;
};

enum class KeyState { pressed, released };

class GlobalShortcuts {
  public:
    // deliver(label, shortcut as the page wrote it, state).
    using Deliver = std::function<void(const std::string&, const std::string&, KeyState)>;
    GlobalShortcuts(std::shared_ptr<ShortcutBackend> backend, Deliver deliver)
        : backend_(std::move(backend)), deliver_(std::move(deliver)) {}

    // All or none: the error text when one is malformed, already held or refused.
    std::optional<std::string> register_all(const std::vector<std::string>& shortcuts,
                                            const std::string& label);
    // Unknown or unregistered shortcuts are left alone; malformed ones are an error.
    std::optional<std::string> unregister(const std::vector<std::string>& shortcuts);
    void unregister_all();
    bool is_registered(const std::string& shortcut);
    // A key event from the window system; false when nothing is registered for it.
    bool key_event(const Accelerator& a, KeyState state);

  private:
    struct Held {
        std::string text;
        std::string label;
    };
    std::shared_ptr<ShortcutBackend> backend_;
    Deliver deliver_;
    std::mutex mutex_;
    std::map<Accelerator, Held> held_;
};

}  // namespace tavro
