// How the bridge sorts connections before the HTTP library reads them: where a head ends,
// which heads show the token, and the gate that holds connections until their head is whole.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/connection_gate.h"
#include "host/request_head.h"

namespace tavro {
namespace {

// The head ends just past the blank line, and these searches must find that point wherever they
// start. A lone line end or bare newlines do not count as an end.
TEST(RequestHead, EndIsFoundAcrossPieces) {
    const std::string head = "GET / HTTP/1.1\r\nHost: a\r\n\r\nbody";
    // The text is 31 bytes long and the last four are the body, so the end is index 27, one past
    // the blank line's final "\n".
    EXPECT_EQ(request_head_end(head), head.size() - 4);
    // Searched again from where the last piece ended, even inside the blank line.
    for (std::size_t from = 0; from < head.size() - 4; ++from) {
        // The last start tried is 26, the final "\n" of the blank line. The answer must still be
        // 27, so the search has to look back at bytes before `from`.
        EXPECT_EQ(request_head_end(head, from), head.size() - 4) << from;
    }
    EXPECT_EQ(request_head_end("GET / HTTP/1.1\r\nHost: a\r\n"), std::string::npos);
    EXPECT_EQ(request_head_end("GET / HTTP/1.1\n\n"), std::string::npos);
}

// Pairs each place where the token counts with near misses: a longer or shorter value, a similar
// name, or the right value in the wrong place.
TEST(RequestHead, ShowsTheTokenOnlyWhereTheBridgeTakesIt) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    const std::string cookie = "tavro_token_4000";
    // `fields` brings its own line ends, so the "\r\n" added last is the blank line that completes
    // the head.
    const auto head = [](const std::string& line, const std::string& fields) {
        return line + "\r\n" + fields + "\r\n";
    };
    const struct {
        const char* what;
        std::string head;
        bool shows;
    } cases[] = {
        {"the header",
         head("POST /invoke/x HTTP/1.1", "Host: a\r\nX-Tavro-Token: " + token + "\r\n"), true},
        {"the header, any case, spaces around",
         head("GET / HTTP/1.1", "x-tavro-token:  \t" + token + " \r\n"), true},
        {"the cookie among others",
         head("GET / HTTP/1.1", "Cookie: a=b; " + cookie + "=" + token + "; c=d\r\n"), true},
        {"the query parameter", head("GET /?x=1&token=" + token + " HTTP/1.1", "Host: a\r\n"),
         true},
        {"no token", head("GET / HTTP/1.1", "Host: a\r\n"), false},
        {"a wrong token", head("GET / HTTP/1.1", "X-Tavro-Token: " + std::string(32, '0') + "\r\n"),
         false},
        {"the token with more after it",
         head("GET / HTTP/1.1", "X-Tavro-Token: " + token + "0\r\n"), false},
        {"the token cut short",
         head("GET / HTTP/1.1", "X-Tavro-Token: " + token.substr(0, 31) + "\r\n"), false},
        {"another header's value", head("GET / HTTP/1.1", "X-Other: " + token + "\r\n"), false},
        {"the cookie of another port",
         head("GET / HTTP/1.1", "Cookie: tavro_token_4001=" + token + "\r\n"), false},
        {"a cookie whose name ends like ours",
         head("GET / HTTP/1.1", "Cookie: x" + cookie + "=" + token + "\r\n"), false},
        {"the token in the path, not the query",
         head("GET /token=" + token + " HTTP/1.1", "Host: a\r\n"), false},
        {"another query parameter", head("GET /?xtoken=" + token + " HTTP/1.1", "Host: a\r\n"),
         false},
        {"a field with no colon", head("GET / HTTP/1.1", "X-Tavro-Token " + token + "\r\n"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(request_head_shows_token(c.head, token, cookie), c.shows) << c.what;
    }
    // The header value and the expected token are both empty here, so a plain comparison would
    // call them equal. The answer must still be no.
    EXPECT_FALSE(
        request_head_shows_token(head("GET / HTTP/1.1", "X-Tavro-Token: \r\n"), "", cookie))
        << "an empty token shows nothing";
}

// A gate on a loopback port with small limits; what it hands on is recorded.
class Gate : public ::testing::Test {
  protected:
    // The same text is written out in head() and in the split request of the first gate test.
    // Change them together, or those connections will be recorded as guests.
    static constexpr const char* kToken = "secret";

    // Binds with port 0, so the kernel picks a free port, and runs the gate on its own thread. A
    // failed assertion returns from here with gate_ still null, which is why TearDown checks it.
    void start(ConnectionGate::Limits limits) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(listener_, 64), 0);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // The two callbacks differ only in the flag they record: the first receives connections
        // that showed the token, the second the guests.
        gate_ = std::make_unique<ConnectionGate>(
            limits, [this](ConnectionGate::Arrival a) { record(std::move(a), true); },
            [this](ConnectionGate::Arrival a) { record(std::move(a), false); });
        // Set before the thread starts, so the check is in place for the first connection the gate
        // reads.
        gate_->set_shows_token(
            [](std::string_view head) { return request_head_shows_token(head, kToken, "t"); });
        thread_ = std::thread([this] { gate_->run(listener_); });
    }

    void TearDown() override {
        if (gate_) {
            // stop() has to come before join(), which waits for run() to return. Once the thread
            // has ended, arrived_ can be walked without the mutex.
            gate_->stop();
            thread_.join();
        }
        for (auto& a : arrived_) ::close(a.sock);
        for (int c : clients_) ::close(c);
    }

    // Returns once the kernel has completed the connection, which can be before the gate has
    // accepted it. The descriptor stays in clients_ and is closed in TearDown, so tests must not
    // close it.
    int connect_client() {
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port_);
        EXPECT_EQ(::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        clients_.push_back(c);
        return c;
    }

    static void send_text(int c, const std::string& text) {
        // MSG_NOSIGNAL turns a write to a closed connection into a failed assertion instead of a
        // SIGPIPE that would end the test program.
        ASSERT_EQ(::send(c, text.data(), text.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(text.size()));
    }

    static std::string head(bool with_token) {
        return std::string("GET / HTTP/1.1\r\nHost: a\r\n") +
               (with_token ? "X-Tavro-Token: secret\r\n" : "") + "\r\n";
    }

    // Waits (generously) until `count` connections were handed on.
    bool handed(std::size_t count) {
        std::unique_lock lock(mutex_);
        // `count` is the total since the start of the test, not the number of new arrivals. The
        // condition is checked under the lock before sleeping, so an arrival recorded earlier is
        // not missed.
        return arrived_cv_.wait_for(lock, std::chrono::seconds(10),
                                    [&] { return arrived_.size() >= count; });
    }

    // The gate closed the client's connection: it reads the end (or a reset).
    static bool closed_by_gate(int c, int wait_ms) {
        pollfd p{c, POLLIN, 0};
        // A timeout means the connection still looks open. With wait_ms 0 this is an instant check
        // that does not wait for a later close.
        if (::poll(&p, 1, wait_ms) <= 0) return false;
        char b;
        // The socket is readable, so 0 is an orderly end and -1 an error such as a reset. A result
        // of 1 would be data, and the connection would count as open.
        return ::recv(c, &b, 1, MSG_DONTWAIT) <= 0;
    }

    // Keeps the arrival, and with it the socket that TearDown closes. Both vectors grow under one
    // lock, so the same index in each describes the same connection.
    void record(ConnectionGate::Arrival a, bool trusted) {
        std::lock_guard lock(mutex_);
        arrived_.push_back(std::move(a));
        trusted_.push_back(trusted);
        arrived_cv_.notify_all();
    }

    int listener_ = -1;
    // In host byte order; connect_client() converts it back.
    int port_ = 0;
    std::unique_ptr<ConnectionGate> gate_;
    std::thread thread_;
    std::vector<int> clients_;
    // Guards arrived_ and trusted_ while the gate is running, so tests lock it before looking at
    // either.
    std::mutex mutex_;
    std::condition_variable arrived_cv_;
    std::vector<ConnectionGate::Arrival> arrived_;
    std::vector<bool> trusted_;
};

// Connections are handed on in the order their heads become whole, not the order they connected:
// the slow one connects first but arrives second.
TEST_F(Gate, HandsOnWholeHeadsByTheTokenWithTheBytesRead) {
    start({});
    int slow = connect_client();
    // The cut falls inside the token's value, so the token can only be recognised once both pieces
    // are joined.
    send_text(slow, "GET / HTTP/1.1\r\nX-Tavro-Token: sec");
    int guest = connect_client();
    send_text(guest, head(false));
    // Waiting here before the slow head is completed fixes the order, so index 0 is surely the
    // guest.
    ASSERT_TRUE(handed(1));
    // The body comes in the same piece as the end of the head. Those bytes have already been read
    // from the socket, so they must be passed on in `early` or the request would lose them.
    send_text(slow, "ret\r\n\r\n{\"body\":1}");
    ASSERT_TRUE(handed(2));
    std::lock_guard lock(mutex_);
    EXPECT_FALSE(trusted_[0]);
    EXPECT_EQ(arrived_[0].early, head(false));
    EXPECT_TRUE(trusted_[1]);
    EXPECT_EQ(arrived_[1].early, "GET / HTTP/1.1\r\nX-Tavro-Token: secret\r\n\r\n{\"body\":1}");
    EXPECT_LE(arrived_[1].started, std::chrono::steady_clock::now());
}

TEST_F(Gate, ClosesTheOldestWaitingConnectionBeyondItsBudget) {
    ConnectionGate::Limits limits;
    // Six connections compete for three places. The fourth pushes out idle[0], the fifth idle[1],
    // and the one with the token idle[2], which leaves idle[3] and idle[4] open.
    limits.waiting = 3;
    start(limits);
    std::vector<int> idle;
    for (int i = 0; i < 5; ++i) idle.push_back(connect_client());
    // Accepted in order: the last one's head is read after the first two were closed.
    int token = connect_client();
    send_text(token, head(true));
    ASSERT_TRUE(handed(1));
    EXPECT_TRUE(closed_by_gate(idle[0], 5000));
    EXPECT_TRUE(closed_by_gate(idle[1], 5000));
    EXPECT_TRUE(closed_by_gate(idle[2], 5000));
    for (int i = 3; i < 5; ++i) EXPECT_FALSE(closed_by_gate(idle[i], 0)) << i;
}

TEST_F(Gate, ClosesIdleAndSlowConnectionsAndThoseThatEndEarly) {
    ConnectionGate::Limits limits;
    limits.idle = std::chrono::milliseconds(200);
    limits.request = std::chrono::milliseconds(400);
    // Small enough for the 105 bytes sent at the end to overflow, yet larger than the 16 bytes
    // sent by the slow and the ending connection.
    limits.head_bytes = 64;
    start(limits);
    int idle = connect_client();
    int slow = connect_client();
    send_text(slow, "GET / HTTP/1.1\r\n");
    int ends = connect_client();
    send_text(ends, "GET / HTTP/1.1\r\n");
    ::shutdown(ends, SHUT_WR);
    EXPECT_TRUE(closed_by_gate(ends, 5000));
    EXPECT_TRUE(closed_by_gate(idle, 5000));
    EXPECT_TRUE(closed_by_gate(slow, 5000));
    // A head longer than the gate holds goes on as it is, to be answered.
    int big = connect_client();
    // No blank line is sent, so only the size limit can move this one on. It arrives as a guest
    // with just the 64 bytes the gate held.
    send_text(big, "GET /" + std::string(100, 'a'));
    ASSERT_TRUE(handed(1));
    std::lock_guard lock(mutex_);
    EXPECT_FALSE(trusted_[0]);
    EXPECT_EQ(arrived_[0].early.size(), 64u);
}

// Two guests are out and two more are waiting when the token connects, and it is still handed on
// at once.
TEST_F(Gate, ServesAFewGuestsAtOnceAndTheTokenBesideThem) {
    ConnectionGate::Limits limits;
    limits.guests = 2;
    start(limits);
    for (int i = 0; i < 4; ++i) send_text(connect_client(), head(false));
    ASSERT_TRUE(handed(2));
    send_text(connect_client(), head(true));
    ASSERT_TRUE(handed(3));
    {
        std::lock_guard lock(mutex_);
        // Comparing the whole vector also shows that no third guest slipped through before a place
        // was free.
        EXPECT_EQ(trusted_, (std::vector<bool>{false, false, true}));
    }
    // Each call frees one guest place, so exactly one more waiting guest is needed to reach the
    // next count.
    gate_->guest_done();
    ASSERT_TRUE(handed(4));
    gate_->guest_done();
    ASSERT_TRUE(handed(5));
    std::lock_guard lock(mutex_);
    EXPECT_EQ(trusted_, (std::vector<bool>{false, false, true, false, false}));
}

}  // namespace
}  // namespace tavro
