/*
 * Two ways to refuse a command by name: not_available throws at once, pending_job only when its
 * job runs.
 */
#include "commands/register.h"

namespace tavro {

void not_available(const Invocation& inv) {
    throw CommandError(fmt::format("command {} is not available yet", inv.command()));
}

Job pending_job(const Invocation& inv) {
    std::string name = inv.command();
    return [name]() -> Reply {
        throw CommandError(fmt::format("command {} is not available yet", name));
    };
}

}  // namespace tavro
