/*
 * Keeps one running instance per folder and passes later starts on to it. acquire checks the
 * folder and tries a file lock; the process that gets it listens on a Unix socket and takes
 * messages once serve is called. A process that does not get it calls hand_over, which sends its
 * arguments and working directory as length-prefixed JSON and waits for a single byte in answer.
 * Both ends check that the peer runs as the same user.
 */
#include "platform/single_instance.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/os_error.h"

namespace tavro {

namespace {

using Clock = std::chrono::steady_clock;

// False when the peer closes early or when the receive timeout set in serve runs out, so a partial
// message is not passed on.
bool read_all(int fd, char* p, size_t n) {
    while (n > 0) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// The length-prefixed message, taken in pieces as they arrive: what it holds is what was sent,
// whatever length it claims.
bool read_message(int fd, std::string& out) {
    std::uint32_t n = 0;
    if (!read_all(fd, reinterpret_cast<char*>(&n), 4)) return false;
    n = ntohl(n);
    constexpr size_t kPiece = 64 * 1024;
    out.clear();
    // A claimed length of 150000 is read as 65536, 65536 and 18928 bytes. The buffer grows by one
    // piece only after the previous one has arrived in full.
    while (out.size() < n) {
        const size_t at = out.size();
        out.resize(at + std::min<size_t>(kPiece, n - at));
        if (!read_all(fd, out.data() + at, out.size() - at)) return false;
    }
    return true;
}

// Until fd is ready for `events`; false once the deadline has passed.
bool wait_until(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        // Waits at most a second at a time, which keeps the value within int, then works out the
        // time left again. Interruptions by signals take the same way round and do not extend the
        // deadline.
        int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (r < 0 && errno != EINTR) return false;
        // Also true when the peer hung up; the caller's next send or recv then reports it.
        if (r > 0) return true;
    }
}

// Tries to send first and waits only when the socket buffer is full. MSG_NOSIGNAL turns a closed
// peer into an error instead of a SIGPIPE that could end the process.
bool send_all_until(int fd, const char* p, size_t n, Clock::time_point deadline) {
    while (n > 0) {
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
            p += w;
            n -= size_t(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_until(fd, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

bool receive_byte_until(int fd, char& b, Clock::time_point deadline) {
    for (;;) {
        ssize_t r = ::recv(fd, &b, 1, MSG_DONTWAIT);
        if (r == 1) return true;
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_until(fd, POLLIN, deadline)) return false;
            continue;
        }
        // A result of 0 lands here: the peer closed without answering.
        return false;
    }
}

bool write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

sockaddr_un socket_address(const std::string& folder) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = folder + "/instance.sock";
    // The terminating NUL must fit too. On Linux sun_path has 108 bytes and "/instance.sock" takes
    // 14, so the folder may have at most 93.
    if (path.size() >= sizeof addr.sun_path)
        throw std::runtime_error("the instance folder path is too long: " + folder);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

// Connection peers must be this user.
bool same_user(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

}  // namespace

std::string encode_second_start(const SecondStart& s) {
    nlohmann::json j = {{"argv", s.argv}, {"cwd", s.cwd}};
    // Arguments and paths on Linux may hold bytes that are not UTF-8, on which a strict dump would
    // throw; replace puts U+FFFD in their place.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<SecondStart> decode_second_start(const std::string& text) {
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // ends in nullopt.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto argv = j.find("argv");
    auto cwd = j.find("cwd");
    if (argv == j.end() || !argv->is_array() || cwd == j.end() || !cwd->is_string())
        return std::nullopt;
    SecondStart s;
    for (const auto& a : *argv) {
        if (!a.is_string()) return std::nullopt;
        s.argv.push_back(a.get<std::string>());
    }
    s.cwd = cwd->get<std::string>();
    return s;
}

std::string instance_folder(const char* xdg_runtime_dir, uid_t uid) {
    if (xdg_runtime_dir && xdg_runtime_dir[0] == '/') {
        return std::string(xdg_runtime_dir) + "/com.nuvix.tavroplayer";
    }
    // /tmp is shared by all users, so the uid keeps their folders apart: user 1000 gets a name
    // ending in "-1000".
    return "/tmp/com.nuvix.tavroplayer-" + std::to_string(uid);
}

// An existing folder is accepted only after the same checks as a new one. lstat looks at the entry
// itself, so a link to a suitable folder is refused, and the mode must be exactly 0700, with no
// setuid, setgid or sticky bit.
void ensure_private_folder(const std::string& folder, uid_t uid) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot create the instance folder " + folder + ": " +
                                 os_error_text(errno));
    }
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0) {
        throw std::runtime_error("cannot read the instance folder " + folder + ": " +
                                 os_error_text(errno));
    }
    if (!S_ISDIR(st.st_mode)) {
        throw std::runtime_error("the instance folder " + folder +
                                 " is not a folder (a link or a file is in its place)");
    }
    if (st.st_uid != uid) {
        throw std::runtime_error("the instance folder " + folder + " belongs to another user");
    }
    if ((st.st_mode & 07777) != 0700) {
        throw std::runtime_error("the instance folder " + folder + " must have mode 0700");
    }
}

std::unique_ptr<SingleInstance> SingleInstance::acquire(const std::string& folder) {
    ensure_private_folder(folder, ::getuid());
    std::unique_ptr<SingleInstance> s(new SingleInstance);
    s->folder_ = folder;
    std::string lock = folder + "/instance.lock";
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw std::runtime_error("cannot open " + lock + ": " + os_error_text(errno));
    // The kernel drops the lock when its holder ends, even in a crash, so the lock file can stay
    // on disk. LOCK_NB makes a second start go on at once instead of waiting for the first to
    // quit.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        s->lock_fd_ = fd;
        if (!s->listen_socket()) {
            throw std::runtime_error("cannot listen on " + folder +
                                     "/instance.sock: " + os_error_text(errno));
        }
    } else {
        ::close(fd);
    }
    return s;
}

bool SingleInstance::listen_socket() {
    sockaddr_un addr = socket_address(folder_);
    ::unlink(addr.sun_path);  // left by an instance that ended abruptly; we hold the lock
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) return false;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
    ::chmod(addr.sun_path, 0600);
    // Connections queue from here on, so a second start can connect before serve has begun to
    // accept.
    return ::listen(listen_fd_, 8) == 0;
}

bool SingleInstance::hand_over(const SecondStart& s, std::chrono::milliseconds patience) {
    sockaddr_un addr = socket_address(folder_);
    std::string body = encode_second_start(s);
    if (body.size() > UINT32_MAX) return false;
    // One deadline for all of it: the running instance may hold the lock a moment before it
    // listens, and a stopped one takes the connection (the system queues it) but never answers.
    const auto deadline = Clock::now() + patience;
    for (;;) {
        // Non-blocking, so that connect fails at once when the queue is full instead of waiting
        // past the deadline.
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            std::uint32_t n = htonl(std::uint32_t(body.size()));
            char ack = 0;
            bool ok = same_user(fd) &&
                      send_all_until(fd, reinterpret_cast<char*>(&n), 4, deadline) &&
                      send_all_until(fd, body.data(), body.size(), deadline) &&
                      receive_byte_until(fd, ack, deadline) && ack == 1;
            ::close(fd);
            return ok;
        }
        ::close(fd);
        // Only a failed connect is tried again, every 50 ms, and at least one attempt is made even
        // with no patience. Once connected, the first result is final.
        if (Clock::now() >= deadline) return false;
        ::usleep(50 * 1000);
    }
}

void SingleInstance::serve(Handler handler) {
    // Does nothing without a listening socket or when the thread already runs.
    if (listen_fd_ < 0 || thread_.joinable()) return;
    thread_ = std::thread([this, handler = std::move(handler)] {
        while (!stopping_) {
            int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            // Connections are handled one after another, so a silent peer would block the later
            // ones; each recv gives up after two seconds.
            timeval tv{2, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            std::string body;
            if (same_user(fd) && read_message(fd, body)) {
                if (auto s = decode_second_start(body)) {
                    // The answer goes out before the handler runs, so the other process can end
                    // without waiting for the work. The next connection waits until the handler
                    // returns.
                    char ack = 1;
                    write_all(fd, &ack, 1);
                    handler(std::move(*s));
                }
            }
            ::close(fd);
        }
    });
}

SingleInstance::~SingleInstance() {
    if (thread_.joinable()) {
        // Set before the shutdown, which wakes the thread out of accept4, so that the loop
        // condition holds it back from another round.
        stopping_ = true;
        ::shutdown(listen_fd_, SHUT_RDWR);
        thread_.join();
    }
    // The socket file goes while the lock is still held. After the lock is released, a new
    // instance could have bound the same path, and the unlink would remove its socket.
    if (listen_fd_ >= 0) {
        ::unlink(socket_address(folder_).sun_path);
        ::close(listen_fd_);
    }
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

}  // namespace tavro
