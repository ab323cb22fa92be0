#pragma once
// Thin Xlib helpers for the desktop host: property reads with their buffer freed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro::x11 {

struct XFreeDeleter {
    void operator()(void* p) const {
        if (p) XFree(p);
    }
};
template <typename T>
using XPtr = std::unique_ptr<T, XFreeDeleter>;

inline Atom atom(Display* d, const char* name) {
    return XInternAtom(d, name, False);
}

// A 32-bit-format property as its items (Xlib hands them over as longs); empty when absent.
inline std::optional<std::vector<unsigned long>> read_cardinals(Display* d, Window w, Atom prop,
                                                                Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, rest = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(d, w, prop, 0, 1024, False, type, &actual, &format, &count, &rest,
                           &raw) != Success) {
        return std::nullopt;
    }
    XPtr<unsigned char> data(raw);
    if (actual != type || format != 32) return std::nullopt;
    const auto* items = reinterpret_cast<const unsigned long*>(data.get());
    return std::vector<unsigned long>(items, items + count);
}

}  // namespace tavro::x11
