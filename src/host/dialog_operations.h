#pragma once
// The page's open and save dialog operations, the same in both hosts; each host only says
// how the user chooses.
#include <functional>
#include <string>
#include <vector>

#include "host/host_operations.h"
#include "platform/dialog_request.h"

namespace tavro {

// Returns the chosen paths; empty when the user cancelled.
using DialogChooser =
    std::function<std::vector<std::string>(const DialogRequest& request, const std::string& caller)>;

void add_dialog_operations(HostOperations& ops, DialogChooser choose);

}  // namespace tavro
