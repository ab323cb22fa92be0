#pragma once
// Window geometry both hosts share: monitors, the logical/physical pixel conversion and the
// size limits. Positions and sizes of windows are physical pixels; limits are logical.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/invocation.h"
#include "host/window_host.h"
#include "platform/window_rules.h"

namespace tavro {

struct Monitor {
    std::string name;
    Rect area;  // physical
    Rect work;  // physical: the area less panels and docks
    double scale = 1;
};

// One monitor 1920x1080 with a 40 px panel at the bottom, scale 1.
std::vector<Monitor> default_monitors();

// {name, position: {x, y}, size: {width, height}, workArea: {position, size}, scaleFactor}.
Json monitor_json(const Monitor& m);
// The same shape back; none (with error set) for anything else.
std::optional<Monitor> monitor_of(const Json& value, std::string& error);

// The monitor a window is on: the one it overlaps most, else the one nearest to its centre;
// none without monitors.
const Monitor* monitor_for(const std::vector<Monitor>& monitors, Rect window);

int to_physical(double logical, double scale);
double to_logical(int physical, double scale);

// The physical size within the logical limits at that scale; a maximum below the minimum
// gives way to the minimum.
Size clamp_size(Size physical, const std::optional<Size>& min, const std::optional<Size>& max,
                double scale);

// A rectangle of that size centred in the work area.
Rect centred_in(Rect work, Size size);

enum class CloseHoldAnswer { Done, NoWindow, StreamNotOpen };

// The geometry requests of the page, answered by both hosts.
class WindowGeometryHost {
  public:
    virtual ~WindowGeometryHost() = default;
    // The first is the primary monitor.
    virtual std::vector<Monitor> monitors() = 0;
    virtual std::optional<Monitor> current_monitor(const std::string& label) = 0;
    // Position, size and scale factor as the window has them now.
    virtual std::optional<WindowState> state(const std::string& label) = 0;
    // Each returns false when the window is missing.
    virtual bool set_position(const std::string& label, double x, double y, bool physical) = 0;
    virtual bool set_size(const std::string& label, double width, double height, bool physical) = 0;
    virtual bool set_min_size(const std::string& label, std::optional<Size> logical) = 0;
    virtual bool set_max_size(const std::string& label, std::optional<Size> logical) = 0;
    virtual bool set_ignore_cursor_events(const std::string& label, bool ignore) = 0;
    virtual bool set_focusable(const std::string& label, bool focusable) = 0;
    // For the calling page; `stream` is that page's event stream where the host has one
    // (the headless host ties the hold to it), none otherwise.
    virtual CloseHoldAnswer set_hold_close(const std::string& label, bool hold,
                                           std::optional<std::uint64_t> stream) = 0;
};

}  // namespace tavro
