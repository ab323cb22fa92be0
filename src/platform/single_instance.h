#pragma once
// One running instance per user: a lock file and a Unix socket in a private per-user folder.
// A second start hands its arguments and working directory to the running one.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavro {

struct SecondStart {
    std::vector<std::string> argv;  // program path first
    std::string cwd;
};

std::string encode_second_start(const SecondStart& s);
// None for a message that is not one.
std::optional<SecondStart> decode_second_start(const std::string& text);

// $XDG_RUNTIME_DIR/com.nuvix.tavroplayer when XDG_RUNTIME_DIR is absolute, else
// /tmp/com.nuvix.tavroplayer-<uid>.
std::string instance_folder(const char* xdg_runtime_dir, uid_t uid);

// Creates the folder with mode 0700 when missing; an existing one must be a real folder
// owned by uid with mode 0700. Throws std::runtime_error with the reason.
void ensure_private_folder(const std::string& folder, uid_t uid);

class SingleInstance {
  public:
    using Handler = std::function<void(SecondStart)>;

    // Takes the lock in folder. Throws std::runtime_error when the folder is unsafe.
    static std::unique_ptr<SingleInstance> acquire(const std::string& folder);
    ~SingleInstance();

    // True when this process is the running instance.
    bool primary() const { return lock_fd_ >= 0; }
    // Second start: hands s to the running instance; false when it has not taken it whole
    // within `patience` (it may be stopped, or hold the lock without listening).
    bool hand_over(const SecondStart& s,
                   std::chrono::milliseconds patience = std::chrono::seconds(5));
    // Running instance: accepts second starts from the same user on a thread of its own.
    void serve(Handler handler);

  private:
    SingleInstance() = default;
    bool listen_socket();

    std::string folder_;
    int lock_fd_ = -1;
    int listen_fd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace tavro
