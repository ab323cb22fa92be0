#pragma once
// `event-emit`: a page's own event, to every window or to the one label `target`. The payload
// goes on as the text that came, however large: it was read well-formed with the body.
#include "host/host_operations.h"

namespace tavro {

void add_event_emit_operation(HostOperations& ops);

}  // namespace tavro
