/*
 * Accepts connections, reads each until its request head ends, and passes the socket on with the
 * bytes already read. run() is the loop: it wakes on epoll, reads sockets, then settles finished
 * guests, accepts new connections and closes what is overdue. The entries of waiting_, the counts
 * and the deadlines belong to the loop's thread and so need no lock; stop() and guest_done() only
 * change atomics and write the eventfd. An entry leaves waiting_ through forget(), whether its
 * socket is handed on or closed.
 */
#include "host/connection_gate.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>

#include "host/request_head.h"

namespace tavro {

namespace {

// Accepts per turn of the loop, so that heads already waiting are read between bursts.
constexpr int kAcceptsPerTurn = 64;
constexpr std::size_t kReadPiece = 4096;
// Without a descriptor to be had and none of our own to give up, accepting rests this long.
constexpr std::chrono::milliseconds kAcceptRest{100};

// Only the addresses of these two count: they set the fixed descriptors apart from the Waiting
// pointers that epoll also returns.
char listen_tag;
char wake_tag;

void signal(int eventfd) {
    std::uint64_t one = 1;
    // When the counter is already full the write fails, but the eventfd is then readable anyway,
    // so the wakeup is not lost.
    [[maybe_unused]] auto n = ::write(eventfd, &one, sizeof one);
}

// The connection in question is gone; the next one may be fine.
bool passing_accept_error(int err) {
    switch (err) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
        case EPERM:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
            return true;
        default:
            return false;
    }
}

}  // namespace

ConnectionGate::ConnectionGate(Limits limits, Hand trusted, Hand guest)
    : limits_(limits), trusted_(std::move(trusted)), guest_(std::move(guest)) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ConnectionGate::~ConnectionGate() {
    for (auto& w : waiting_) ::close(w.sock);
    if (epoll_ >= 0) ::close(epoll_);
    if (wake_ >= 0) ::close(wake_);
}

void ConnectionGate::stop() {
    stopping_ = true;
    signal(wake_);
}

void ConnectionGate::guest_done() {
    ++guests_done_;
    signal(wake_);
}

void ConnectionGate::run(int listen_sock) {
    int flags = ::fcntl(listen_sock, F_GETFL);
    // accept_some() takes connections until accept4() reports EAGAIN; on a blocking socket that
    // last call would hold up the whole loop.
    if (flags >= 0) ::fcntl(listen_sock, F_SETFL, flags | O_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = &wake_tag;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
    ev.data.ptr = &listen_tag;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listen_sock, &ev);
    bool listening = true;

    epoll_event events[128];
    while (!stopping_) {
        auto until = next_expiry_;
        if (!listening) until = std::min(until, accept_paused_until_);
        int timeout = -1;
        if (until != Clock::time_point::max()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            // The cast cuts off part milliseconds, so one is added: 0.4 ms left gives 0 + 1 = 1,
            // where a timeout of 0 would spin until the deadline. A deadline already past clamps
            // to 0.
            timeout = static_cast<int>(std::clamp<long>(left.count() + 1, 0, 60000));
        }
        int n = ::epoll_wait(epoll_, events, std::size(events), timeout);
        if (n < 0) n = 0;
        bool accept_now = false;
        for (int i = 0; i < n; ++i) {
            void* tag = events[i].data.ptr;
            if (tag == &wake_tag) {
                std::uint64_t count;
                [[maybe_unused]] auto r = ::read(wake_, &count, sizeof count);
            } else if (tag == &listen_tag) {
                accept_now = true;
            } else {
                // Reading may free this entry but no other, so the pointers in the rest of the
                // batch stay valid. Steps that can free other entries come after this loop.
                read_from(*static_cast<Waiting*>(tag));
            }
        }
        // The smaller of the two is taken off, so a surplus guest_done() cannot wrap the unsigned
        // count below zero.
        guests_serving_ -= std::min(guests_serving_, guests_done_.exchange(0));
        if (ready_guests_ > 0 && guests_serving_ < limits_.guests) hand_ready_guests();

        auto now = Clock::now();
        if (!listening && now >= accept_paused_until_) {
            ev.events = EPOLLIN;
            ::epoll_ctl(epoll_, EPOLL_CTL_MOD, listen_sock, &ev);
            listening = accept_now = true;
        }
        if (listening && accept_now) {
            accept_some(listen_sock);
            if (accept_paused_until_ > now) {
                // The listening socket stays readable while clients queue, so without this
                // epoll_wait() would return at once throughout the rest.
                ev.events = 0;
                ::epoll_ctl(epoll_, EPOLL_CTL_MOD, listen_sock, &ev);
                listening = false;
            }
        }
        if (now >= next_expiry_) close_expired(now);
    }
    while (!waiting_.empty()) close_waiting(waiting_.front());
    ::close(listen_sock);
}

void ConnectionGate::accept_some(int listen_sock) {
    for (int i = 0; i < kAcceptsPerTurn; ++i) {
        int sock = ::accept4(listen_sock, nullptr, nullptr, SOCK_CLOEXEC);
        if (sock >= 0) {
            admit(sock);
            continue;
        }
        int err = errno;
        if (err == EAGAIN || err == EWOULDBLOCK) return;
        if (passing_accept_error(err)) continue;
        // Out of descriptors (or memory): a waiting connection gives up its own, else
        // accepting rests a moment; the token's holders keep what they have.
        if ((err == EMFILE || err == ENFILE) && !waiting_.empty()) {
            // The closed entry frees one descriptor, and the next pass tries accept4() again.
            close_waiting(waiting_.front());
            continue;
        }
        accept_paused_until_ = Clock::now() + kAcceptRest;
        return;
    }
}

void ConnectionGate::admit(int sock) {
    int one = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // With a limit of 512, the 513th connection first closes the oldest, ready guests included, so
    // the list stays at 512.
    if (waiting_.size() >= limits_.waiting) close_waiting(waiting_.front());
    auto& w = waiting_.emplace_back();
    w.self = std::prev(waiting_.end());
    w.sock = sock;
    w.accepted = Clock::now();
    next_expiry_ = std::min(next_expiry_, w.accepted + limits_.idle);
    // A client usually sends its request with the connection: often it is here already.
    read_from(w);
}

void ConnectionGate::read_from(Waiting& w) {
    char piece[kReadPiece];
    for (;;) {
        // While head_bytes is above 0 this is never 0, since a full buffer is handed on below:
        // with 32768 allowed and 32000 held it asks for 768. A recv() result of 0 thus means that
        // the peer has closed.
        std::size_t want = std::min(sizeof piece, limits_.head_bytes - w.bytes.size());
        ssize_t n = ::recv(w.sock, piece, want, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) {
            close_waiting(w);
            return;
        }
        if (!w.has_first_byte) {
            w.has_first_byte = true;
            w.first_byte = Clock::now();
        }
        std::size_t searched = w.bytes.size();
        w.bytes.append(piece, static_cast<std::size_t>(n));
        if (request_head_end(w.bytes, searched) != std::string::npos ||
            w.bytes.size() >= limits_.head_bytes) {
            hand_on(w);
            return;
        }
    }
    if (!w.watched) {
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        // A list never moves its nodes, so epoll can keep this pointer until the socket is taken
        // out again.
        ev.data.ptr = &w;
        if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, w.sock, &ev) != 0) {
            close_waiting(w);
            return;
        }
        w.watched = true;
    }
}

void ConnectionGate::hand_on(Waiting& w) {
    std::size_t end = request_head_end(w.bytes);
    // A head longer than the gate holds is no page's: the library answers it.
    if (end != std::string::npos && shows_token_ &&
        shows_token_(std::string_view(w.bytes).substr(0, end))) {
        // The bytes are moved out before forget(), which destroys w; the receiver gets the socket
        // after epoll has let go of it.
        Arrival a{w.sock, std::move(w.bytes), w.first_byte};
        forget(w);
        trusted_(std::move(a));
        return;
    }
    if (guests_serving_ < limits_.guests) {
        hand_to_guest(w);
        return;
    }
    // Left unread meanwhile: its further bytes wait in the socket.
    if (w.watched) {
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, w.sock, nullptr);
        w.watched = false;
    }
    w.ready = true;
    ++ready_guests_;
}

void ConnectionGate::hand_to_guest(Waiting& w) {
    ++guests_serving_;
    Arrival a{w.sock, std::move(w.bytes), w.first_byte};
    forget(w);
    guest_(std::move(a));
}

void ConnectionGate::hand_ready_guests() {
    for (auto it = waiting_.begin();
         it != waiting_.end() && ready_guests_ > 0 && guests_serving_ < limits_.guests;) {
        // hand_to_guest() erases the entry, so its successor is taken first.
        auto next = std::next(it);
        if (it->ready) hand_to_guest(*it);
        it = next;
    }
}

void ConnectionGate::forget(Waiting& w) {
    if (w.watched) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, w.sock, nullptr);
    if (w.ready) --ready_guests_;
    waiting_.erase(w.self);
}

void ConnectionGate::close_waiting(Waiting& w) {
    int sock = w.sock;
    forget(w);
    ::close(sock);
}

ConnectionGate::Clock::time_point ConnectionGate::deadline_of(const Waiting& w) const {
    return w.has_first_byte ? w.first_byte + limits_.request : w.accepted + limits_.idle;
}

void ConnectionGate::close_expired(Clock::time_point now) {
    auto next = Clock::time_point::max();
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        auto following = std::next(it);
        auto deadline = deadline_of(*it);
        if (deadline <= now) {
            close_waiting(*it);
        } else {
            next = std::min(next, deadline);
        }
        it = following;
    }
    // A first byte changes only the entry's own deadline, so next_expiry_ can be early: accepted
    // at 0 s with a byte at 2 s, the sweep at 5 s closes nothing and sets 17 s.
    next_expiry_ = next;
}

}  // namespace tavro
