#pragma once
// The page's options for a window it creates, read into a window configuration.
#include <optional>
#include <string>

#include "host/config.h"
#include "host/invocation.h"

namespace tavro {

// Sizes and positions are logical pixels. The url must be a path of the front end: a window
// of ours never loads another site. None, with error set, for a value of the wrong kind.
std::optional<WindowConfig> window_config_of(const std::string& label, const Json& body,
                                             std::string& error);

}  // namespace tavro
