#include "host/bridge_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tavro {

namespace {

void address_of(const sockaddr_storage& addr, std::string& ip, int& port) {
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

}  // namespace

bool BridgeStream::wait_for_request() {
    if (offset_ == buffered_) {
        pollfd p{sock_, POLLIN, 0};
        int n;
        do {
            n = ::poll(&p, 1, static_cast<int>(limits_.idle.count()));
        } while (n < 0 && errno == EINTR);
        if (n <= 0 || !(p.revents & POLLIN)) return false;
    }
    deadline_ = Clock::now() + limits_.request;
    budget_ = limits_.request_bytes;
    limit_hit_ = Limit::None;
    return true;
}

bool BridgeStream::wait(short events, bool reading) const {
    auto timeout = limits_.stall;
    if (reading) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        if (left.count() <= 0) {
            limit_hit_ = Limit::Time;
            return false;
        }
        timeout = std::min(timeout, left);
    }
    pollfd p{sock_, events, 0};
    int n;
    do {
        n = ::poll(&p, 1, static_cast<int>(timeout.count()));
    } while (n < 0 && errno == EINTR);
    if (n == 0 && reading && Clock::now() >= deadline_) limit_hit_ = Limit::Time;
    return n > 0 && (p.revents & (events | POLLHUP | POLLERR));
}

bool BridgeStream::peer_closed() const {
    pollfd p{sock_, POLLRDHUP, 0};
    int n;
    do {
        n = ::poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

bool BridgeStream::is_readable() const {
    return offset_ < buffered_ || wait(POLLIN, true);
}

bool BridgeStream::is_writable() const {
    return wait(POLLOUT, false);
}

ssize_t BridgeStream::read(char* ptr, size_t size) {
    if (offset_ == buffered_) {
        if (budget_ == 0) {
            limit_hit_ = Limit::Bytes;
            return -1;
        }
        if (!wait(POLLIN, true)) return -1;
        size_t want = std::min<std::uint64_t>(sizeof buffer_, budget_);
        ssize_t n;
        do {
            n = ::recv(sock_, buffer_, want, 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) return n;
        budget_ -= static_cast<std::uint64_t>(n);
        buffered_ = static_cast<size_t>(n);
        offset_ = 0;
    }
    size_t take = std::min(size, buffered_ - offset_);
    std::memcpy(ptr, buffer_ + offset_, take);
    offset_ += take;
    return static_cast<ssize_t>(take);
}

ssize_t BridgeStream::write(const char* ptr, size_t size) {
    if (!wait(POLLOUT, false)) return -1;
    ssize_t n;
    do {
        n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
}

void BridgeStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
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
