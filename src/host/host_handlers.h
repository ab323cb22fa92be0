#pragma once
// What the hosts need of the program above them, handed in by run at construction, so the
// hosts know no command and no shell handler.
#include <functional>
#include <string>
#include <string_view>

#include "host/invocation.h"

namespace tavro {

class App;

enum class TrayEventKind { click, double_click, enter, move, leave };
enum class MouseButton { left, right, middle };
enum class ButtonState { up, down };
struct TrayEvent {
    TrayEventKind kind = TrayEventKind::click;
    MouseButton button = MouseButton::left;
    ButtonState state = ButtonState::up;
};

struct HostHandlers {
    // Runs one command call; false for an unknown name (the host then answers "not found").
    std::function<bool(App&, CommandCall)> dispatch;
    std::function<void(App&, const TrayEvent&)> tray_icon_event;
    std::function<void(App&, const std::string&)> tray_menu_event;
};

// The host's answer for an unknown command.
std::string unknown_command_text(std::string_view name);

}  // namespace tavro
