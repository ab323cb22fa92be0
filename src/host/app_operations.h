#pragma once
// The page's questions about the program itself, the same in both hosts.
#include "host/host_operations.h"

namespace tavro {

// "app-version": {version, updateApiBase} from the configuration.
void add_app_operations(HostOperations& ops);

}  // namespace tavro
