#pragma once
// Where bridge connections wait until their first request's head has arrived whole. One
// thread accepts and reads them all (epoll), so connections that send nothing, or send
// slowly, hold no thread. A whole head that shows the token is handed on to be served on a
// thread of its own; any other is served by a few shared threads. Connections still waiting
// are held up to a small number, the oldest closed first, so that a flood of them never uses
// the descriptors and threads that the token's holders need.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>

namespace tavro {

class ConnectionGate {
  public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        std::size_t waiting = 512;  // connections held before a whole head
        std::size_t guests = 8;     // served at once without the token
        std::size_t head_bytes = 32 * 1024;
        std::chrono::milliseconds idle{5000};      // from the connection to its first byte
        std::chrono::milliseconds request{15000};  // from the first byte to the whole head
    };

    // A connection whose head is whole: its socket (now the receiver's), the bytes read so
    // far (the head and perhaps more) and when the first of them came.
    struct Arrival {
        int sock = -1;
        std::string early;
        Clock::time_point started;
    };
    using Hand = std::function<void(Arrival)>;
    using ShowsToken = std::function<bool(std::string_view head)>;

    ConnectionGate(Limits limits, Hand trusted, Hand guest);
    ~ConnectionGate();
    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;

    // Set before run().
    void set_shows_token(ShowsToken shows_token) { shows_token_ = std::move(shows_token); }

    // Accepts on the listening socket and sorts connections until stop(); closes the
    // listening socket and every connection still waiting when it ends.
    void run(int listen_sock);
    // From any thread.
    void stop();
    // A connection handed to `guest` has been served (from any thread).
    void guest_done();

  private:
    struct Waiting {
        int sock = -1;
        std::string bytes;
        Clock::time_point accepted;
        Clock::time_point first_byte;
        bool has_first_byte = false;
        bool ready = false;  // a guest whose head is whole, waiting for a shared thread
        bool watched = false;
        std::list<Waiting>::iterator self;
    };

    void accept_some(int listen_sock);
    void admit(int sock);
    // Reads what has come; hands the connection on when its head is whole.
    void read_from(Waiting& w);
    void hand_on(Waiting& w);
    void hand_to_guest(Waiting& w);
    void hand_ready_guests();
    void close_waiting(Waiting& w);
    // Removes the entry without closing its socket.
    void forget(Waiting& w);
    void close_expired(Clock::time_point now);
    Clock::time_point deadline_of(const Waiting& w) const;

    const Limits limits_;
    Hand trusted_;
    Hand guest_;
    ShowsToken shows_token_;
    int epoll_ = -1;
    int wake_ = -1;  // eventfd: stop() and guest_done()
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> guests_done_{0};
    std::size_t guests_serving_ = 0;
    std::size_t ready_guests_ = 0;
    std::list<Waiting> waiting_;  // oldest first
    Clock::time_point next_expiry_ = Clock::time_point::max();
    Clock::time_point accept_paused_until_{};
};

}  // namespace tavro
