/*
 * Joins the C library's text for an errno value with its number, as 2 gives "No such file or
 * directory (os error 2)".
 */
#include "base/os_error.h"

#include <cstring>

namespace tavro {

std::string os_error_text(int err) {
    return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

}  // namespace tavro
