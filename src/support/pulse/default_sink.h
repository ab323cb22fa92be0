#pragma once
// PulseAudio's current default sink, by description (the name SDL lists it under). SDL 2.26
// reads the default once at start-up and never notices a change.
#include <optional>
#include <string>

namespace tavro::pulse {

// None when the server cannot be reached or has no default sink.
std::optional<std::string> default_sink_description();

}  // namespace tavro::pulse
