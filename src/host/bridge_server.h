#pragma once
// cpp-httplib's server with the bridge's connection rules: each connection is served by its
// own thread from a growing pool (so held event streams never starve the commands), and its
// requests are read through a BridgeStream (so idle and slow peers are closed in bounded
// time). Request parsing, routing and responses stay the library's.
#include <httplib.h>

#include "host/bridge_stream.h"

namespace tavro {

class BridgeServer final : public httplib::Server {
  public:
    explicit BridgeServer(BridgeLimits limits);

    // The port is ours alone: no other socket may listen on it beside us.
    static void exclusive_socket_options(int sock);

    // After binding: a listen queue that holds a burst of connections (the library asks for 5).
    void widen_listen_queue();

    // For the handlers of the current request, on the thread that serves it.
    // The request has a body that must be read whole before the next request can be parsed.
    static void expect_body();
    // The body was read whole.
    static void body_consumed();
    // The peer of the current request has closed its side.
    static bool peer_closed();
    // The bound that the current request ran into, if any.
    static BridgeStream::Limit request_limit_hit();
    // The byte ranges the current request asks for. The library does not apply them to any
    // reply: a route that serves ranges (a local file) does so itself.
    static const httplib::Ranges& requested_ranges();

  private:
    bool process_and_close_socket(int sock) override;

    BridgeLimits limits_;
};

}  // namespace tavro
