/*
 * Reads and writes one socket for the HTTP library, with a bound on every wait. wait_for_request
 * comes before each request and sets the deadline and byte budget that the reads then draw on.
 * Reads go through a small buffer that may already hold bytes at construction and may keep some
 * from one request to the next. Writes have no deadline of their own; they end when the peer stops
 * making progress.
 */
#include "host/bridge_stream.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tavro {

namespace {

constexpr size_t kReadSize = 4096;
// How often a blocked write looks at what the peer has taken meanwhile.
constexpr std::chrono::milliseconds kWriteLook{1000};

void address_of(const sockaddr_storage& addr, std::string& ip, int& port) {
    // Zeroed, so an address of another family gives an empty ip and leaves the port as it was.
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(addr);
        inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        port = ntohs(a.sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
        inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
        port = ntohs(a.sin6_port);
    }
    ip = text;
}

int poll_one(int sock, short events, std::chrono::milliseconds timeout, short& revents) {
    pollfd p{sock, events, 0};
    int n;
    do {
        n = ::poll(&p, 1, static_cast<int>(timeout.count()));
    } while (n < 0 && errno == EINTR);
    revents = p.revents;
    return n;
}

// Bytes sent that the peer has not acknowledged yet: they shrink as the peer reads.
long unacknowledged(int sock) {
    int queued = 0;
    return ::ioctl(sock, SIOCOUTQ, &queued) == 0 ? queued : -1;
}

}  // namespace

BridgeStream::BridgeStream(int sock, const BridgeLimits& limits, std::string early,
                           Clock::time_point started)
    : sock_(sock), limits_(limits), buffer_(std::move(early)) {
    early_ = !buffer_.empty();
    early_start_ = started;
}

bool BridgeStream::wait_for_request() {
    auto started = Clock::now();
    std::uint64_t budget = limits_.request_bytes;
    if (early_) {
        // The early bytes are the head of the first request, already on its clock and budget.
        early_ = false;
        started = early_start_;
        // With a budget of 1000 and 300 early bytes, 700 remain; the min keeps the unsigned value
        // from wrapping when the head is larger than the budget.
        budget -= std::min<std::uint64_t>(budget, buffer_.size());
    } else if (offset_ == buffer_.size()) {
        // Waits only when the buffer is used up. Bytes left from the previous read already belong
        // to the next request, and poll would not report them.
        short revents = 0;
        int n = poll_one(sock_, POLLIN, limits_.idle, revents);
        if (n <= 0 || !(revents & POLLIN)) return false;
    }
    deadline_ = started + limits_.request;
    budget_ = budget;
    limit_hit_ = Limit::None;
    return true;
}

bool BridgeStream::wait_readable() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    if (left.count() <= 0) {
        limit_hit_ = Limit::Time;
        return false;
    }
    short revents = 0;
    // Waits for the shorter of the two bounds: with a stall of 5 s and 2 s to the deadline, 2 s. A
    // stall that ends before the deadline fails the read but leaves limit_hit_ unset.
    int n = poll_one(sock_, POLLIN, std::min(limits_.stall, left), revents);
    if (n == 0 && Clock::now() >= deadline_) limit_hit_ = Limit::Time;
    // A hang-up or error counts as readable, so that recv runs and reports it.
    return n > 0 && (revents & (POLLIN | POLLHUP | POLLERR));
}

bool BridgeStream::wait_writable() const {
    // The socket is writable again only once a good part of its buffer is free; a peer that
    // reads slowly takes bytes long before that, which counts as progress.
    auto last_progress = Clock::now();
    long outstanding = unacknowledged(sock_);
    for (;;) {
        short revents = 0;
        int n = poll_one(sock_, POLLOUT, kWriteLook, revents);
        if (n < 0) return false;
        if (n > 0) return !(revents & (POLLERR | POLLHUP));
        long now_outstanding = unacknowledged(sock_);
        auto now = Clock::now();
        // A fall from 80000 to 60000 bytes restarts the stall clock. A failed query gives -1,
        // which never counts as progress.
        if (now_outstanding >= 0 && now_outstanding < outstanding) last_progress = now;
        outstanding = now_outstanding;
        if (now - last_progress >= limits_.write_stall) return false;
    }
}

bool BridgeStream::peer_closed() const {
    short revents = 0;
    int n = poll_one(sock_, POLLRDHUP, std::chrono::milliseconds(0), revents);
    return n > 0 && (revents & (POLLRDHUP | POLLHUP | POLLERR));
}

bool BridgeStream::is_readable() const {
    // Buffered bytes come first: the socket may have nothing more to give while a request is still
    // waiting here.
    return offset_ < buffer_.size() || wait_readable();
}

bool BridgeStream::is_writable() const {
    return wait_writable();
}

ssize_t BridgeStream::read(char* ptr, size_t size) {
    if (offset_ == buffer_.size()) {
        // Checked only when the buffer is empty, so bytes received within the budget can still be
        // handed out after it reaches zero.
        if (budget_ == 0) {
            limit_hit_ = Limit::Bytes;
            return -1;
        }
        if (!wait_readable()) return -1;
        // Never asks for more than the budget, so the subtraction below cannot wrap: with 100
        // left, at most 100 are received.
        size_t want = std::min<std::uint64_t>(kReadSize, budget_);
        buffer_.resize(want);
        offset_ = 0;
        ssize_t n;
        do {
            n = ::recv(sock_, buffer_.data(), want, 0);
        } while (n < 0 && errno == EINTR);
        // Cut to what came, or emptied on end or error; offset_ then equals the size and no stale
        // bytes are handed out.
        buffer_.resize(n > 0 ? static_cast<size_t>(n) : 0);
        if (n <= 0) return n;
        budget_ -= static_cast<std::uint64_t>(n);
    }
    size_t take = std::min(size, buffer_.size() - offset_);
    std::memcpy(ptr, buffer_.data() + offset_, take);
    offset_ += take;
    return static_cast<ssize_t>(take);
}

ssize_t BridgeStream::write(const char* ptr, size_t size) {
    for (;;) {
        // MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE. MSG_DONTWAIT
        // makes a full socket buffer return at once, so the waiting happens in wait_writable under
        // its stall bound.
        ssize_t n = ::send(sock_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        // May be fewer than size; the caller sends the rest.
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        if (!wait_writable()) return -1;
    }
}

void BridgeStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    // On failure ip and port keep the caller's values.
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        address_of(addr, ip, port);
}

void BridgeStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        address_of(addr, ip, port);
}

}  // namespace tavro
