/*
 * Lifts the soft limit of open descriptors to the hard one and returns the result, 1024 when it
 * cannot be read and 1048576 when unlimited.
 */
#include "host/descriptor_limit.h"

#include <sys/resource.h>

namespace tavro {

std::size_t raise_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY) return static_cast<std::size_t>(1) << 20;
    return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace tavro
