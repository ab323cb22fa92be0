#pragma once
// The headless host: the back end's commands, events and front end served on 127.0.0.1,
// guarded by a per-run token and Host/Origin checks. The page is served on a host name of its
// own under .localhost, where its token cookie reaches no other local server.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/app.h"
#include "host/event_hub.h"
#include "host/host_handlers.h"
#include "host/host_operations.h"
#include "host/main_loop.h"
#include "host/virtual_windows.h"

namespace tavro {

class BridgeServer;

class HeadlessHost : public HostBackend {
  public:
    // port: none reuses the recorded port when free; 0 picks a free one.
    HeadlessHost(App& app, std::optional<int> port, HostHandlers handlers);
    ~HeadlessHost() override;

    // Listens, runs setup on the main loop, writes bridge.json and serves until exit.
    int run(const std::function<void()>& setup);

    void emit(std::optional<std::string> target, std::string event,
              std::string payload_json) override;
    WindowHost& windows() override { return windows_; }
    VirtualWindows& virtual_windows() { return windows_; }
    void post_main(std::function<void()> fn) override { loop_.post(std::move(fn)); }
    void request_exit(int code) override { loop_.quit(code); }
    HostOperations& operations() { return ops_; }

    int port() const { return port_; }
    const HostHandlers& handlers() const { return handlers_; }

  private:
    void install_routes();
    void add_window_operations();
    // Destroys the window; the last one ends the process with 0.
    void close_window(const std::string& label);
    // Held by the page: only the event window:close-requested; else closes.
    void request_close(const std::string& label);
    bool bind_port();
    bool bind_to_recorded_or_free_port();
    // "http://<own host name>:PORT", the origin of the page.
    std::string page_origin() const;
    void write_bridge_file();
    void remove_bridge_file();

    App& app_;
    HostHandlers handlers_;
    std::optional<int> requested_port_;
    int port_ = 0;
    std::string token_;
    std::string host_name_;
    std::unique_ptr<BridgeServer> server_;
    MainLoop loop_;
    EventHub events_;
    VirtualWindows windows_;
    HostOperations ops_;
    std::string bridge_path_;
};

}  // namespace tavro
