#pragma once
// A command's reply as the bridge sends it: `{"ok": result}` or `{"error": value}`, written
// onto the connection without first being joined into one text. A streamed result is encoded
// in pieces as the connection takes them; a large encoded one is sent from where it stands.
#include <httplib.h>

#include "host/invocation.h"

namespace tavro {

// With `record_rows`, a reply that has the compact form of host/record_rows.h goes in it.
void set_bridge_reply(httplib::Response& res, Reply reply, bool record_rows = false);

}  // namespace tavro
