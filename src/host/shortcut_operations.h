#pragma once
// The page's global-shortcut operations, the same in both hosts; presses reach the window
// that registered the shortcut as the event "global-shortcut".
#include <memory>

#include "host/host_operations.h"
#include "platform/global_shortcuts.h"

namespace tavro {

std::shared_ptr<GlobalShortcuts> make_global_shortcuts(App& app,
                                                       std::shared_ptr<ShortcutBackend> backend);

void add_shortcut_operations(HostOperations& ops, std::shared_ptr<GlobalShortcuts> shortcuts);

}  // namespace tavro
