/*
 * Reads the folder's entry names until one starts with "card" or "renderD"; errors go to ec and
 * end the search with false.
 */
#include "platform/render_devices.h"

#include <string>
#include <system_error>

namespace tavro {

bool has_render_device(const std::filesystem::path& dri) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dri, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("card", 0) == 0 || name.rfind("renderD", 0) == 0) return true;
    }
    return false;
}

}  // namespace tavro
