/*
 * Runs the show-items call against a real but private message bus, so the desktop's own file
 * manager is never involved. The test starts a bus daemon, opens separate client and server
 * connections to it, and puts a recording service behind the well-known name on the server side.
 * Calls are answered on the service's own thread while the test thread waits, then the recorded
 * text is compared. Teardown runs inward out: service, connections, daemon.
 */
#include "platform/file_manager.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// POSIX leaves the declaration of environ to the program; the spawned daemon inherits this
// environment.
extern char** environ;

namespace tavro {
namespace {

// A private message bus for the length of one test.
class PrivateBus {
  public:
    // Starts the daemon with its standard output on a pipe and reads the address it prints there.
    // On failure the address stays empty, which the test takes as the sign to skip.
    PrivateBus() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
        // The p variant looks the program up in PATH. It returns an error number instead of
        // setting errno, so any nonzero value means that no child was started.
        int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The destructor signals pid_ only when it is positive, so a failed start must leave it at
        // -1.
        if (rc != 0) {
            pid_ = -1;
            ::close(fds[0]);
            return;
        }
        // Reads one byte at a time up to the newline. The parent has closed its write end by now,
        // so a daemon that exits without printing ends the loop with end of file instead of
        // blocking it.
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
        ::close(fds[0]);
    }
    // Waiting after the signal reaps the child, so that no zombie stays behind for the rest of the
    // test run.
    ~PrivateBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& address() const { return address_; }

    // Each call opens a connection of its own. The message-bus flag makes GDBus send the initial
    // Hello, without which the daemon would not route messages for it. On failure the returned
    // object is empty.
    gio::Object<GDBusConnection> connect() const {
        gio::Error error;
        return gio::Object<GDBusConnection>(g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, error.out()));
    }

  private:
    pid_t pid_ = -1;
    std::string address_;
};

constexpr const char* kInterface = R"(<node>
 <interface name="org.freedesktop.FileManager1">
  <method name="ShowItems">
   <arg type="as" name="URIs" direction="in"/><arg type="s" name="StartupId" direction="in"/>
  </method>
 </interface>
</node>)";

// Owns org.freedesktop.FileManager1 on the bus and records each ShowItems call.
class FakeFileManager {
  public:
    // The object is registered before the name is requested, so a caller that can see the name
    // also finds the object behind it. The loop thread starts last, when everything its handler
    // uses is set.
    explicit FakeFileManager(GDBusConnection* bus)
        : bus_(bus), context_(g_main_context_new()), loop_(g_main_loop_new(context_.get(), FALSE)) {
        gio::Error error;
        node_.reset(g_dbus_node_info_new_for_xml(kInterface, error.out()));
        static const GDBusInterfaceVTable vtable = {
            &FakeFileManager::on_call, nullptr, nullptr, {}};
        // GDBus dispatches an object's calls in the context that is the thread default at
        // registration. Pushing the private context here sends them to thread_, which leaves the
        // test thread free to block in its own call.
        g_main_context_push_thread_default(context_.get());
        object_id_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/FileManager1",
                                                       node_->interfaces[0], &vtable, this, nullptr,
                                                       error.out());
        g_main_context_pop_thread_default(context_.get());
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 0u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        // The reply is owned by the caller and may be null on failure.
        if (reply) g_variant_unref(reply);
        thread_ = std::thread([this] { g_main_loop_run(loop_.get()); });
    }
    // The thread is joined before the object is unregistered and the members go away, so no
    // handler can still be running on them.
    ~FakeFileManager() {
        g_main_loop_quit(loop_.get());
        thread_.join();
        g_dbus_connection_unregister_object(bus_, object_id_);
    }
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                        gpointer self_ptr) {
        auto* self = static_cast<FakeFileManager*>(self_ptr);
        GVariantIter* uris = nullptr;
        const gchar* startup = nullptr;
        // The array comes back as an allocated iterator that must be freed below, while the
        // strings are borrowed from params and live only as long as it does.
        g_variant_get(params, "(as&s)", &uris, &startup);
        std::string call = std::string(method) + " [";
        const gchar* uri = nullptr;
        bool first = true;
        while (g_variant_iter_next(uris, "&s", &uri)) {
            call += (first ? "" : ", ") + std::string(uri);
            first = false;
        }
        g_variant_iter_free(uris);
        call += "] '" + std::string(startup) + "'";
        {
            // The handler runs on the loop thread while calls() reads from the test thread.
            // Recording comes before the reply, so a client that waited for the reply finds its
            // call in the list.
            std::lock_guard lock(self->mutex_);
            self->calls_.push_back(call);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // Borrowed: the connection must outlive this object.
    GDBusConnection* bus_;
    gio::Context context_;
    gio::Loop loop_;
    gio::NodeInfo node_;
    guint object_id_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

TEST(FileManager, ShowItemsReachesTheFileManagerOnTheBus) {
    PrivateBus bus;
    if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon";
    auto client = bus.connect();
    ASSERT_TRUE(client);
    // Nobody owns the name yet: the caller falls back.
    EXPECT_FALSE(file_manager_show_items(client.get(), {"file:///a"}));
    auto server = bus.connect();
    ASSERT_TRUE(server);
    {
        FakeFileManager manager(server.get());
        // The path has a space and a number sign, which must arrive as %20 and %23, so "#1.mp3"
        // becomes "%231.mp3".
        EXPECT_TRUE(file_manager_show_items(client.get(), {file_uri_of("/music/-a b/#1.mp3")}));
        EXPECT_EQ(manager.calls(),
                  std::vector<std::string>{"ShowItems [file:///music/-a%20b/%231.mp3] ''"});
    }
    g_dbus_connection_close_sync(server.get(), nullptr, nullptr);
    g_dbus_connection_close_sync(client.get(), nullptr, nullptr);
}

}  // namespace
}  // namespace tavro
