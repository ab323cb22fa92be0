#pragma once
// Windows of the headless host: records with the state a real window would report.
#include <functional>
#include <map>
#include <mutex>

#include "host/window_host.h"

namespace tavro {

class VirtualWindows : public WindowHost {
  public:
    bool create(const std::string& label, bool visible);
    bool destroy(const std::string& label);

    bool exists(const std::string& label) override;
    bool is_visible(const std::string& label) override;
    bool unminimize(const std::string& label) override;
    bool show(const std::string& label) override;
    bool hide(const std::string& label) override;
    bool set_focus(const std::string& label) override;
    bool set_topmost(const std::string& label, bool on) override;
    bool set_dark(const std::string& label, bool dark) override;
    bool minimize(const std::string& label);
    bool maximize(const std::string& label);
    bool unmaximize(const std::string& label);
    bool set_background(const std::string& label, const Rgba& color);
    bool set_effects(const std::string& label, std::vector<std::string> effects,
                     std::optional<Rgba> color);
    bool clear_effects(const std::string& label);
    bool set_shadow(const std::string& label, bool on);

    // Called (outside the lock) with a window whose focus changed and its new focus.
    using FocusListener = std::function<void(const std::string& label, bool focused)>;
    void on_focus_changed(FocusListener listener);
    std::optional<std::uintptr_t> native_handle(const std::string& label) override;
    std::optional<WindowState> state(const std::string& label) override;
    std::vector<std::string> labels() override;

  private:
    template <class F>
    bool update(const std::string& label, F&& f);
    // Runs f under the lock and reports every window whose focus it changed.
    template <class F>
    bool update_focus(const std::string& label, F&& f);
    std::mutex mutex_;
    FocusListener focus_listener_;
    std::map<std::string, WindowState> windows_;
    std::map<std::string, std::uintptr_t> handles_;
    std::uintptr_t next_handle_ = 0x1001;
};

}  // namespace tavro
