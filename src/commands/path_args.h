#pragma once
// Texts inside argument records that reach the file system or a started program. A NUL would
// cut the text short at the system call, so the call is refused before its body runs, in the
// words the decoding uses for a path argument.
#include <string_view>

#include <fmt/format.h>

#include "base/errors.h"
#include "base/regular_file.h"
#include "host/invocation.h"

namespace tavro {

// what: "the path", "a file name", "a program argument".
[[noreturn]] inline void refuse_nul(const Invocation& inv, std::string_view key,
                                    std::string_view what) {
    throw CommandError(fmt::format("invalid args `{}` for command `{}`: {} contains a NUL byte",
                                   key, inv.command(), what));
}

}  // namespace tavro
