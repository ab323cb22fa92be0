#pragma once
// Starting other programs: posix_spawn with an argument array (never a shell), in a session
// of their own, descriptors closed, children reaped. Replaceable in tests.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavro {

class Launcher {
  public:
    virtual ~Launcher() = default;
    // argv[0] is looked up in PATH. Throws std::runtime_error with the OS error.
    virtual void spawn(const std::vector<std::string>& argv) = 0;
};

class SpawnLauncher : public Launcher {
  public:
    void spawn(const std::vector<std::string>& argv) override;
};

// Records the calls instead of starting anything.
class RecordingLauncher : public Launcher {
  public:
    void spawn(const std::vector<std::string>& argv) override;
    std::vector<std::vector<std::string>> calls();

  private:
    std::mutex mutex_;
    std::vector<std::vector<std::string>> calls_;
};

// The opener's scope: http, https, mailto and tel only.
bool opener_url_allowed(const std::string& url);
// Opens an allowed URL with xdg-open; throws CommandError naming the refusal otherwise.
void open_url(Launcher& launcher, const std::string& url);

}  // namespace tavro
