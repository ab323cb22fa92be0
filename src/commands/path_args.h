#pragma once
// Path and name arguments. A NUL would cut the text short at the system call, so the call is
// refused before its body runs.
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/errors.h"
#include "host/invocation.h"

namespace tavro {

inline bool holds_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

[[noreturn]] inline void refuse_nul(const Invocation& inv, std::string_view key,
                                    std::string_view what) {
    throw CommandError(
        fmt::format("invalid args `{}` for command `{}`: {} cannot hold a NUL character", key,
                    inv.command(), what));
}

inline std::string path_arg(Invocation& inv, std::string_view key) {
    auto path = inv.arg<std::string>(key);
    if (holds_nul(path)) refuse_nul(inv, key, "a path");
    return path;
}

}  // namespace tavro
