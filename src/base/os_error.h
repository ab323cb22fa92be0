#pragma once
// The one spelling of an operating-system error: "{strerror text} (os error {errno})".
#include <string>
#include <system_error>

namespace tavro {

std::string os_error_text(int err);
inline std::string os_error_text(const std::error_code& ec) {
    return os_error_text(ec.value());
}

}  // namespace tavro
