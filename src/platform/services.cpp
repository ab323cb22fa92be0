/*
 * Holds one process-wide atomic flag, created on first use.
 */
#include "platform/services.h"

namespace tavro {

std::atomic<bool>& mini_boundary_enabled() {
    static std::atomic<bool> enabled{false};
    return enabled;
}

}  // namespace tavro
