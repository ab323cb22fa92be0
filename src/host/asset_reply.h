#pragma once
// A local file sent to the page by the bridge, straight from its descriptor (see asset_body.h).
#include <httplib.h>

#include "host/asset_body.h"

namespace tavro {

// Fills `res` for the opened file: 200 with the file, 206 with the ranges, or 416.
void set_asset_reply(httplib::Response& res, OpenedFile file, const std::string& mime,
                     const httplib::Ranges& asked);

}  // namespace tavro
