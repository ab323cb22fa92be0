/*
 * Holds the arithmetic for placing windows on monitors and the JSON form of a monitor in both
 * directions. Rectangles are kept as edges here but travel as position and size, so the JSON
 * helpers convert between the two. The functions keep no state: callers choose a monitor with
 * monitor_for, scale with to_physical, then limit and centre the result.
 */
#include "host/window_geometry.h"

#include <algorithm>
#include <cmath>

namespace tavro {

std::vector<Monitor> default_monitors() {
    return {Monitor{"Virtual-1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1}};
}

namespace {

Json point_json(int x, int y) {
    return {{"x", x}, {"y", y}};
}
Json size_json(int w, int h) {
    return {{"width", w}, {"height", h}};
}

// Goes by the JSON type, not the value: 1920 passes and 1920.0 does not.
bool whole(const Json& v) {
    return v.is_number_integer() || v.is_number_unsigned();
}

// {position: {x, y}, size: {width, height}} as a rectangle.
std::optional<Rect> rect_of(const Json& v) {
    if (!v.is_object()) return std::nullopt;
    auto p = v.find("position");
    auto s = v.find("size");
    if (p == v.end() || s == v.end() || !p->is_object() || !s->is_object()) return std::nullopt;
    auto x = p->find("x"), y = p->find("y");
    auto w = s->find("width"), h = s->find("height");
    if (x == p->end() || y == p->end() || w == s->end() || h == s->end()) return std::nullopt;
    if (!whole(*x) || !whole(*y) || !whole(*w) || !whole(*h)) return std::nullopt;
    int left = x->get<int>(), top = y->get<int>(), width = w->get<int>(), height = h->get<int>();
    if (width <= 0 || height <= 0) return std::nullopt;
    return Rect{left, top, left + width, top + height};
}

// Shared area in square pixels. Both sides must be positive, as two negative ones would multiply
// to a false overlap.
long long overlap(Rect a, Rect b) {
    long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
    long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

Json monitor_json(const Monitor& m) {
    return {{"name", m.name},
            {"position", point_json(m.area.left, m.area.top)},
            {"size", size_json(m.area.width(), m.area.height())},
            {"workArea",
             {{"position", point_json(m.work.left, m.work.top)},
              {"size", size_json(m.work.width(), m.work.height())}}},
            {"scaleFactor", m.scale}};
}

std::optional<Monitor> monitor_of(const Json& value, std::string& error) {
    // Set in advance so that the shape failures below can just return; it is cleared on success.
    error = "a monitor must be {name, position, size, workArea, scaleFactor} in whole pixels";
    if (!value.is_object()) return std::nullopt;
    Monitor m;
    auto name = value.find("name");
    // A name of another type is ignored, not refused.
    if (name != value.end() && name->is_string()) m.name = name->get<std::string>();
    auto area = rect_of(value);
    if (!area) return std::nullopt;
    m.area = *area;
    auto work = value.find("workArea");
    if (work == value.end()) {
        // Without a work area the whole monitor counts as usable, but one that is present and
        // malformed refuses the monitor.
        m.work = m.area;
    } else if (auto w = rect_of(*work)) {
        m.work = *w;
    } else {
        return std::nullopt;
    }
    auto scale = value.find("scaleFactor");
    if (scale != value.end()) {
        if (!scale->is_number() || !(scale->get<double>() > 0) ||
            !std::isfinite(scale->get<double>())) {
            error = "scaleFactor must be a positive number";
            return std::nullopt;
        }
        m.scale = scale->get<double>();
    }
    error.clear();
    return m;
}

// The result points into the caller's vector, so it must not be kept once that vector changes. A
// window from x 1800 to 2200 and 100 high covers 12000 pixels of a monitor ending at 1920 and
// 28000 of the one beside it, so the second is chosen.
const Monitor* monitor_for(const std::vector<Monitor>& monitors, Rect window) {
    const Monitor* best = nullptr;
    long long best_overlap = 0;
    for (const auto& m : monitors) {
        long long o = overlap(window, m.area);
        if (o > best_overlap) {
            best = &m;
            best_overlap = o;
        }
    }
    if (best) return best;
    // Off every monitor: the nearest centre (the first on a tie).
    double cx = (window.left + window.right) / 2.0, cy = (window.top + window.bottom) / 2.0;
    double best_distance = 0;
    for (const auto& m : monitors) {
        double dx = (m.area.left + m.area.right) / 2.0 - cx;
        double dy = (m.area.top + m.area.bottom) / 2.0 - cy;
        double d = dx * dx + dy * dy;
        // The first loop left best null, so the first monitor is taken whatever its distance.
        // Squared distances are enough for comparing.
        if (!best || d < best_distance) {
            best = &m;
            best_distance = d;
        }
    }
    return best;
}

int to_physical(double logical, double scale) {
    // Halves round away from zero: 101 at scale 1.5 becomes 152, and -101 becomes -152.
    return int(std::lround(logical * scale));
}

double to_logical(int physical, double scale) {
    return physical / scale;
}

Size clamp_size(Size physical, const std::optional<Size>& min, const std::optional<Size>& max,
                double scale) {
    Size out = physical;
    // The maximum goes first so that the minimum has the last word: with a maximum of 300 and a
    // minimum of 400, a width of 500 drops to 300 and ends at 400.
    if (max) {
        out.width = std::min(out.width, to_physical(max->width, scale));
        out.height = std::min(out.height, to_physical(max->height, scale));
    }
    if (min) {
        out.width = std::max(out.width, to_physical(min->width, scale));
        out.height = std::max(out.height, to_physical(min->height, scale));
    }
    // Neither side goes below one pixel, even with no limits set.
    out.width = std::max(out.width, 1);
    out.height = std::max(out.height, 1);
    return out;
}

Rect centred_in(Rect work, Size size) {
    // A window larger than the work area sticks out on both sides: 2000 in 1920 starts 40 pixels
    // before the left edge.
    int left = work.left + (work.width() - size.width) / 2;
    int top = work.top + (work.height() - size.height) / 2;
    return {left, top, left + size.width, top + size.height};
}

}  // namespace tavro
