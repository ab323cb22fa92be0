/*
 * Takes the program from its command line to its exit code. run blocks the stop signals, parses
 * the options, then claims two locks in turn: one that makes this process the primary instance, or
 * else passes its arguments to the one already running, and one on the data folder. After that it
 * picks the headless or desktop host and gives it the setup callback. The exit code is 2 for a bad
 * option, 1 for a failed start, 0 after a hand-over and otherwise the host's own.
 */
#include "run.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "dispatcher.h"
#include "host/app.h"
#include "host/config.h"
#include "host/headless_host.h"
#include "host/headless_platform.h"
#include "host/open_paths.h"
#include "platform/data_folder.h"
#include "platform/heap_trim.h"
#include "platform/single_instance.h"
#include "setup.h"
#include "shell_handlers.h"

namespace tavro {

namespace {

struct Options {
    bool headless = false;
    std::optional<int> port;
    std::vector<std::string> args;  // program path first, our options removed
    std::string error;
};

// Stops at the first bad --port and leaves the rest unread, so the caller checks error before
// using anything else. An argument that is neither option goes to args unchanged, and a repeated
// --port keeps the last number.
Options parse_options(int argc, char** argv) {
    Options o;
    o.args.push_back(current_executable_path().value_or(argc > 0 ? argv[0] : "tavro-player"));
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--port" || a.rfind("--port=", 0) == 0) {
            std::string v;
            if (a == "--port") {
                if (i + 1 >= argc) {
                    o.error = "--port needs a number";
                    return o;
                }
                v = argv[++i];
            } else {
                v = a.substr(7);
            }
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            // Emptiness needs its own test: strtol on an empty text leaves end at the terminator,
            // which would pass as port 0. "80x" fails because end stops at the x, and a number too
            // large for long comes back as the type's limit, above 65535.
            if (v.empty() || *end || n < 0 || n > 65535) {
                o.error = "--port needs a number from 0 to 65535";
                return o;
            }
            o.port = static_cast<int>(n);
        } else {
            o.args.push_back(std::move(a));
        }
    }
    return o;
}

int stop_pipe[2] = {-1, -1};

// Does nothing but write one byte, since a signal handler may call just async-signal-safe
// functions; the thread waiting on the read end then asks for the exit.
void on_stop_signal(int) {
    char b = 1;
    [[maybe_unused]] auto n = ::write(stop_pipe[1], &b, 1);
}

// SIGINT and SIGTERM end the loop cleanly with code 0. They are blocked before any thread
// starts and taken by sigwait; a library thread that unblocks them lands in the handler.
void watch_signals(App& app) {
    // The pipe has to exist before the handlers are installed, because on_stop_signal writes to
    // it. If it cannot be made, the sigwait thread below works alone.
    if (::pipe2(stop_pipe, O_CLOEXEC) == 0) {
        struct sigaction sa {};
        sa.sa_handler = on_stop_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
        std::thread([&app] {
            char b;
            while (::read(stop_pipe[0], &b, 1) < 0 && errno == EINTR) {
            }
            app.request_exit(0);
        }).detach();
    }
    std::thread([&app] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        int sig = 0;
        if (sigwait(&set, &sig) == 0) app.request_exit(0);
    }).detach();
}

// Does not return: _Exit skips destructors and atexit handlers, and the callers count on going no
// further.
void fatal(const std::string& what) {
    std::fprintf(stderr, "error while running tavro player: %s\n", what.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

int run(int argc, char** argv, const EmbeddedFile* files, DesktopRunner desktop) {
    tune_heap();
    // Block the stop signals before any thread starts, so only the watcher receives them.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signal(SIGPIPE, SIG_IGN);

    Options options = parse_options(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "tavro-player: %s\n", options.error.c_str());
        return 2;
    }
    AppConfig config = build_config_on_thread(files);

    // One instance per user: a second start hands over its arguments and ends.
    std::unique_ptr<SingleInstance> instance;
    try {
        instance =
            SingleInstance::acquire(instance_folder(std::getenv("XDG_RUNTIME_DIR"), ::getuid()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavro-player: %s\n", e.what());
        return 1;
    }
    if (!instance->primary()) {
        std::error_code ec;
        // Empty when the working directory cannot be read; resolve_against then leaves relative
        // arguments as they are.
        std::string cwd = std::filesystem::current_path(ec).string();
        if (!instance->hand_over({options.args, cwd})) {
            std::fprintf(stderr,
                         "tavro-player: another instance holds the lock but did not answer "
                         "within 5 s; nothing was handed over\n");
            return 1;
        }
        return 0;
    }

    App app(std::move(config), options.args);

    // The data folder, private to this user, and held by this instance alone.
    std::unique_ptr<DataFolderLock> data_lock;
    // The instance folder is derived from XDG_RUNTIME_DIR and the user id, so starts with
    // different runtime folders can both be primary; this second lock keeps them from sharing one
    // data folder.
    try {
        auto data_dir = app.data_dir();
        ensure_data_folder(data_dir);
        data_lock = DataFolderLock::try_acquire(data_dir);
        if (!data_lock) {
            std::fprintf(stderr, "tavro-player: another running instance uses the data folder %s\n",
                         data_dir.c_str());
            return 1;
        }
    } catch (const CommandError& e) {
        fatal(e.what());
    }

    const char* display = std::getenv("DISPLAY");
    bool headless = options.headless || !display || !*display;
    if (!headless && !desktop) {
        std::fprintf(stderr, "tavro-player: no desktop host in this build; starting headless\n");
        headless = true;
    }
    // setup_app comes first because a second start's arguments go into the pending-open-paths
    // queue that it registers.
    auto setup = [&app, &instance] {
        try {
            setup_app(app);
        } catch (const std::exception& e) {
            fatal(std::string("setup failed: ") + e.what());
        }
        instance->serve([&app](SecondStart s) {
            app.post_main([&app, s = std::move(s)] { on_second_instance(app, s.argv, s.cwd); });
        });
    };
    int code = 0;
    if (headless) {
        HeadlessHost host(app, options.port, host_handlers());
        install_headless_platform(app, host);
        watch_signals(app);
        code = host.run(setup);
    } else {
        watch_signals(app);
        code = desktop(app, host_handlers(), setup);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return code;
}

}  // namespace tavro
