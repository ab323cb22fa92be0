#pragma once
// One bridge connection as cpp-httplib reads and writes it, with our bounds: the next request
// must start within the idle time and arrive whole within the request time and byte budget;
// a single read waits at most the stall time. A reply goes out as long as the peer takes its
// bytes, however slowly: only a peer that has taken nothing for the write stall time is cut.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include <httplib.h>

namespace tavro {

struct BridgeLimits {
    std::chrono::milliseconds idle{5000};
    std::chrono::milliseconds request{15000};
    std::chrono::milliseconds stall{5000};
    std::chrono::milliseconds write_stall{60000};
    std::uint64_t request_bytes = 0;  // head and body on the wire
    int requests_per_connection = 100;
};

class BridgeStream final : public httplib::Stream {
  public:
    using Clock = std::chrono::steady_clock;

    BridgeStream(int sock, const BridgeLimits& limits) : sock_(sock), limits_(limits) {}
    // With the bytes of the first request that were read before (from `started` on).
    BridgeStream(int sock, const BridgeLimits& limits, std::string early,
                 Clock::time_point started);

    // Waits up to the idle time for the first byte of the next request and starts its clock
    // and budget. False: nothing came (or the peer closed), so the connection ends.
    bool wait_for_request();
    enum class Limit { None, Time, Bytes };
    // Which bound the current request ran into before it arrived whole.
    Limit limit_hit() const { return limit_hit_; }

    // The peer has closed its side (for a stream that reads nothing more, its end).
    bool peer_closed() const;

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    int socket() const override { return sock_; }

  private:
    // Waits for a byte to read up to the stall time, never past the request's deadline.
    bool wait_readable() const;
    // Waits until the socket takes bytes again; false once the peer has taken nothing for
    // the write stall time (or the connection failed).
    bool wait_writable() const;

    int sock_;
    BridgeLimits limits_;
    Clock::time_point deadline_{};
    std::uint64_t budget_ = 0;
    mutable Limit limit_hit_ = Limit::None;
    std::string buffer_;
    size_t offset_ = 0;
    // The first request began before this stream: its clock started then.
    bool early_ = false;
    Clock::time_point early_start_{};
};

}  // namespace tavro
