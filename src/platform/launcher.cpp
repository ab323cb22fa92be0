/*
 * Starts programs detached from this process and opens URLs through xdg-open. open_url checks the
 * URL against a list of schemes before it hands an argument array to a Launcher, and turns a
 * failed start into a CommandError. SpawnLauncher really starts the program, while
 * RecordingLauncher keeps the arguments under a mutex.
 */
#include "platform/launcher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "base/errors.h"
#include "base/os_error.h"

extern char** environ;

namespace tavro {

void SpawnLauncher::spawn(const std::vector<std::string>& argv) {
    if (argv.empty()) throw std::runtime_error("nothing to start");
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A spawned program inherits the caller's signal mask unless told otherwise, so the empty mask
    // set below keeps signals blocked in this thread from staying blocked in the child.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        throw std::runtime_error(os_error_text(rc));
    }
    // waitpid blocks until the program ends, so it gets a thread that holds only the pid.
    std::thread([pid] {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

void RecordingLauncher::spawn(const std::vector<std::string>& argv) {
    std::lock_guard lock(mutex_);
    calls_.push_back(argv);
}

std::vector<std::vector<std::string>> RecordingLauncher::calls() {
    std::lock_guard lock(mutex_);
    return calls_;
}

bool opener_url_allowed(const std::string& url) {
    for (const char* prefix : {"http://", "https://", "mailto:", "tel:"}) {
        if (url.rfind(prefix, 0) == 0) return url.find('\0') == std::string::npos;
    }
    return false;
}

void open_url(Launcher& launcher, const std::string& url) {
    if (!opener_url_allowed(url)) throw CommandError("url not allowed by the opener scope: " + url);
    try {
        launcher.spawn({"xdg-open", url});
    } catch (const std::runtime_error& e) {
        throw CommandError(std::string("failed to open url: xdg-open cannot start: ") + e.what());
    }
}

}  // namespace tavro
