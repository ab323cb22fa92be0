#pragma once
// A message from a page of the desktop host, `{kind, command, args}` or
// `{kind, operation, body}`, read with the rules of the bridge's bodies. An invocation may add
// `answer: "rows"`, as a page's request does with its header (host/record_rows.h), and `held`,
// the version of the result it holds (host/invocation.h).
#include <string>

#include "host/argument_body.h"
#include "host/json_decode.h"

namespace tavro {

struct WebviewMessage {
    std::string refusal;       // when set, the message is answered with it as the error
    std::string kind;          // "invoke", "host", or what the page sent
    std::string name;          // the command or the operation
    ArgumentBody args;         // an invocation's arguments; `{}` when the message has none
    ArgumentBody body;         // a host operation's body; `{}` unless an object came
    bool record_rows = false;  // `answer: "rows"`: a large list may come in the compact form
    std::string held_version;  // `held`: the version of the result the page holds
};

WebviewMessage read_webview_message(std::string text);

}  // namespace tavro
