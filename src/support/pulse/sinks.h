#pragma once
// PulseAudio's sinks as the server of the moment has them, by description (the name SDL lists
// them under), over one connection kept for the process that is made again when its server
// went away. SDL 2.26 reads the default once at start-up and never notices a change.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavro::pulse {

class ServerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// None when the server cannot be reached or has no default sink.
std::optional<std::string> default_sink_description();

// The sinks' descriptions in the server's order; throws ServerError with the reason when the
// server cannot be reached.
std::vector<std::string> sink_descriptions();

}  // namespace tavro::pulse
