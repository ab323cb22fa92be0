#pragma once
// An answer's bytes as a GLib input stream, for the web view's scheme handler: read a piece at
// a time as the engine asks, on GLib's worker threads, so no file is held whole in memory.
#include <gio/gio.h>

#include <memory>

#include "host/asset_body.h"

namespace tavro {

// A new stream (its reference is the caller's) over the body.
GInputStream* asset_input_stream(std::shared_ptr<const AssetBody> body);

}  // namespace tavro
