#pragma once
// cpp-httplib's server with the bridge's connection rules. Connections wait in a gate until
// their first request's head is whole; one that shows the token is then served by its own
// thread from a growing pool (so held event streams never starve the commands), others by a
// few shared threads. Requests are read through a BridgeStream (so idle and slow peers are
// closed in bounded time). Request parsing, routing and responses stay the library's.
#include <httplib.h>

#include <atomic>
#include <memory>

#include "host/bridge_stream.h"
#include "host/connection_gate.h"
#include "host/connection_pool.h"

namespace tavro {

class BridgeServer final : public httplib::Server {
  public:
    // Raises the descriptor limit. Destroyed only once serve() has returned.
    explicit BridgeServer(BridgeLimits limits);

    // The port is ours alone: no other socket may listen on it beside us.
    static void exclusive_socket_options(int sock);

    // After binding: a listen queue that holds a burst of connections (the library asks for 5).
    void widen_listen_queue();
    // Whether a whole head shows the token; set before serve().
    void set_shows_token(ConnectionGate::ShowsToken shows_token);
    // Accepts and serves on the bound socket until stop_serving().
    void serve();
    // From any thread: replies being sent end, and nothing more is accepted.
    void stop_serving();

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
    void serve_connection(ConnectionGate::Arrival arrival, bool trusted);

    BridgeLimits limits_;
    std::atomic<bool> serving_{true};
    // Before the pools: their threads tell the gate when a guest is done.
    std::unique_ptr<ConnectionGate> gate_;
    std::unique_ptr<ConnectionPool> trusted_pool_;
    std::unique_ptr<ConnectionPool> guest_pool_;
};

}  // namespace tavro
