#include "host/bridge_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace tavro {

namespace {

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

}  // namespace

BridgeServer::BridgeServer(BridgeLimits limits) : limits_(limits) {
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

bool BridgeServer::process_and_close_socket(int sock) {
    BridgeStream stream(sock, limits_);
    Connection connection;
    connection.stream = &stream;
    current = &connection;
    auto take_ranges = [&connection](httplib::Request& req) {
        connection.ranges = std::move(req.ranges);
        req.ranges.clear();
    };
    bool ok = true;
    for (int served = 0; served < limits_.requests_per_connection && is_running(); ++served) {
        if (!stream.wait_for_request()) break;
        connection.body_pending = false;
        connection.ranges.clear();
        bool closed = false;
        bool last = served + 1 == limits_.requests_per_connection;
        ok = process_request(stream, last, closed, take_ranges);
        if (!ok || closed || connection.body_pending) break;
        if (stream.limit_hit() != BridgeStream::Limit::None) break;
    }
    current = nullptr;
    if (connection.body_pending) drain_then_close(sock);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

}  // namespace tavro
