#include "host/bridge_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "host/descriptor_limit.h"

namespace tavro {

namespace {

// Every connection that shows the token has a thread; far above what the page and tests hold.
constexpr std::size_t kTrustedThreads = 1024;
constexpr std::chrono::seconds kThreadLinger{30};
// Connections without the token: how many may wait for a whole head, and how many are
// served at once. Together with the listening socket they stay far below the descriptor
// limit, which leaves the rest to the token's holders.
constexpr std::size_t kWaitingConnections = 512;
constexpr std::size_t kGuestThreads = 8;

struct Connection {
    BridgeStream* stream = nullptr;
    bool body_pending = false;
    httplib::Ranges ranges;
};

thread_local Connection* current = nullptr;

// Closing with unread bytes would reset the connection and could lose the answer just sent:
// the peer's remaining bytes are read and dropped until it stops sending (a second without
// a byte) or 15 s have passed.
void drain_then_close(int sock) {
    ::shutdown(sock, SHUT_WR);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    char sink[65536];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{sock, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 1000))) <= 0) break;
        if (::recv(sock, sink, sizeof sink, 0) <= 0) break;
    }
}

ConnectionGate::Limits gate_limits(const BridgeLimits& limits, std::size_t descriptors) {
    ConnectionGate::Limits g;
    // With a low descriptor limit the waiting connections keep to a quarter of it.
    g.waiting = std::min<std::size_t>(kWaitingConnections, descriptors / 4);
    g.guests = kGuestThreads;
    g.idle = limits.idle;
    g.request = limits.request;
    return g;
}

}  // namespace

BridgeServer::BridgeServer(BridgeLimits limits)
    : limits_(limits),
      trusted_pool_(std::make_unique<ConnectionPool>(kTrustedThreads, kThreadLinger)),
      guest_pool_(std::make_unique<ConnectionPool>(kGuestThreads, kThreadLinger)) {
    gate_ = std::make_unique<ConnectionGate>(
        gate_limits(limits_, raise_descriptor_limit()),
        [this](ConnectionGate::Arrival a) {
            auto held = std::make_shared<ConnectionGate::Arrival>(std::move(a));
            trusted_pool_->enqueue([this, held] { serve_connection(std::move(*held), true); });
        },
        [this](ConnectionGate::Arrival a) {
            auto held = std::make_shared<ConnectionGate::Arrival>(std::move(a));
            guest_pool_->enqueue([this, held] {
                serve_connection(std::move(*held), false);
                gate_->guest_done();
            });
        });
    set_socket_options(exclusive_socket_options);
    // A request the library could not parse leaves the stream at an unknown place.
    set_logger([](const httplib::Request&, const httplib::Response& res) {
        if (res.status == 400 && current) current->body_pending = true;
    });
}

void BridgeServer::exclusive_socket_options(int sock) {
    // Binding over connections of an earlier run that linger is fine; SO_REUSEPORT (the
    // library's default) would let a second server listen on the same port.
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void BridgeServer::widen_listen_queue() {
    if (svr_sock_ >= 0) ::listen(svr_sock_, SOMAXCONN);
}

void BridgeServer::set_shows_token(ConnectionGate::ShowsToken shows_token) {
    gate_->set_shows_token(std::move(shows_token));
}

void BridgeServer::serve() {
    int sock = svr_sock_;
    if (sock < 0) return;
    gate_->run(sock);
}

void BridgeServer::stop_serving() {
    serving_ = false;
    // The library's replies end once the socket is gone; the gate closes it.
    svr_sock_ = -1;
    gate_->stop();
}

void BridgeServer::expect_body() {
    if (current) current->body_pending = true;
}

void BridgeServer::body_consumed() {
    if (current) current->body_pending = false;
}

bool BridgeServer::peer_closed() {
    return current && current->stream && current->stream->peer_closed();
}

BridgeStream::Limit BridgeServer::request_limit_hit() {
    return current && current->stream ? current->stream->limit_hit() : BridgeStream::Limit::None;
}

const httplib::Ranges& BridgeServer::requested_ranges() {
    static const httplib::Ranges none;
    return current ? current->ranges : none;
}

void BridgeServer::serve_connection(ConnectionGate::Arrival arrival, bool trusted) {
    const int sock = arrival.sock;
    BridgeStream stream(sock, limits_, std::move(arrival.early), arrival.started);
    Connection connection;
    connection.stream = &stream;
    current = &connection;
    // Without the token, one request: its answer is a refusal.
    const int requests = trusted ? limits_.requests_per_connection : 1;
    auto take_ranges = [&connection](httplib::Request& req) {
        connection.ranges = std::move(req.ranges);
        req.ranges.clear();
    };
    for (int served = 0; served < requests && serving_; ++served) {
        if (!stream.wait_for_request()) break;
        connection.body_pending = false;
        connection.ranges.clear();
        bool closed = false;
        bool last = served + 1 == requests;
        bool ok = process_request(stream, last, closed, take_ranges);
        if (!ok || closed || connection.body_pending) break;
        if (stream.limit_hit() != BridgeStream::Limit::None) break;
    }
    current = nullptr;
    if (connection.body_pending) drain_then_close(sock);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

}  // namespace tavro
