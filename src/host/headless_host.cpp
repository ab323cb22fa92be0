/*
 * Runs the app behind a local HTTP server that takes commands, host operations, event streams and
 * page files. Request threads check the token and read the bodies, then post the work to loop_ and
 * wait on a promise, so commands and window operations run on the thread that called run(). Events
 * go the other way, through the hub into the open /events streams. run() sets the order: host
 * name, routes, port, server thread, loop, then the shutdown.
 */
#include "host/headless_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <httplib.h>

#include "base/regular_file.h"
#include "host/asset_files.h"
#include "host/asset_reply.h"
#include "host/bridge_address.h"
#include "host/bridge_reply.h"
#include "host/bridge_server.h"
#include "host/command_table.h"
#include "host/json_document.h"
#include "host/mime.h"
#include "host/record_rows.h"
#include "host/request_body.h"
#include "host/request_head.h"
#include "host/window_look.h"
#include "host/window_operation.h"
#include "host/window_options.h"

namespace tavro {

namespace {

// 64 MiB for one body, given both to the library as its payload limit and to read_request_body.
constexpr size_t kMaxBody = 64u * 1024u * 1024u;
// Each open event stream holds a thread: far above what pages open, far below the threads
// that serve the token's holders, so streams beyond it cannot stop the commands.
constexpr size_t kMaxEventStreams = 256;
// An event stream looks for its peer's end at every slice; a quiet one sends a keep-alive
// after 40 of them (10 s).
constexpr std::chrono::milliseconds kEventSlice{250};
constexpr int kKeepAliveSlices = 40;
// Events up to this size are copied into one write with the others of their turn.
constexpr std::size_t kEventCopyLimit = 64 * 1024;

// With the 64 MiB cap this comes to 129 MiB for one request: twice the cap and 1 MiB more.
BridgeLimits bridge_limits() {
    BridgeLimits l;
    // Room for the head and for the chunk lines of a body at the cap.
    l.request_bytes = 2 * std::uint64_t(kMaxBody) + (1u << 20);
    return l;
}

// Value of the first cookie with this name, empty when there is none. The header is cut at each
// semicolon and leading spaces are dropped, so "a=1; b=2" gives "2" for b. The comparison includes
// the equals sign, so that a name ending in 80 does not match one that goes on to 8080.
std::string cookie_value(const std::string& header, const std::string& name) {
    size_t pos = 0;
    while (pos < header.size()) {
        size_t end = header.find(';', pos);
        if (end == std::string::npos) end = header.size();
        std::string part = header.substr(pos, end - pos);
        size_t start = part.find_first_not_of(' ');
        if (start != std::string::npos) part = part.substr(start);
        if (part.compare(0, name.size() + 1, name + "=") == 0) return part.substr(name.size() + 1);
        pos = end + 1;
    }
    return {};
}

// The path comes from the query, and open_asset_file decides whether it can be had; without a file
// the answer is a plain 404. The open file is handed over to the reply together with the ranges
// asked for.
void serve_asset(const httplib::Request& req, httplib::Response& res) {
    auto asset = open_asset_file(req.get_param_value("path"));
    if (!asset) {
        res.status = 404;
        return;
    }
    set_asset_reply(res, std::move(asset->file), asset->mime, BridgeServer::requested_ranges());
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-store");
}

// Stands in for the entry page when "/" is asked for and no /index.html is embedded.
const char* kPlaceholderPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tavro Player</title></head>"
    "<body><p>Tavro Player is running.</p></body></html>";

}  // namespace

// The token is drawn anew for each host object, so a cookie or bridge file from an earlier run
// does not open this one. The configured windows and the operations on them are set up here,
// before run() starts to serve requests.
HeadlessHost::HeadlessHost(App& app, std::optional<int> port, HostHandlers handlers)
    : app_(app),
      handlers_(std::move(handlers)),
      requested_port_(port),
      token_(random_hex(16)),
      server_(std::make_unique<BridgeServer>(bridge_limits())) {
    app_.set_backend(this);
    for (const auto& w : app_.config().windows) windows_.create(w);
    add_window_operations();
}

// Defined where BridgeServer is a complete type, which unique_ptr needs to delete it.
HeadlessHost::~HeadlessHost() = default;

// Only queues the event, so the caller does not wait for a page to read it.
void HeadlessHost::emit(std::optional<std::string> target, std::string event,
                        std::string payload_json) {
    events_.emit(target, event, payload_json);
}

// Each action is wrapped by on_configured_window, which gives it the label to act on and the body.
// The /host route runs them on the loop's thread, where they may change windows_ and emit without
// handing the work on.
void HeadlessHost::add_window_operations() {
    auto checked = [](auto action) { return on_configured_window(action); };
    ops_.add("window-show", checked([this](const std::string& l, const Json&) {
                 windows_.show(l);
                 return Reply::null();
             }));
    ops_.add("window-hide", checked([this](const std::string& l, const Json&) {
                 windows_.hide(l);
                 return Reply::null();
             }));
    ops_.add("window-minimize", checked([this](const std::string& l, const Json&) {
                 windows_.minimize(l);
                 return Reply::null();
             }));
    ops_.add("window-unminimize", checked([this](const std::string& l, const Json&) {
                 windows_.unminimize(l);
                 return Reply::null();
             }));
    ops_.add("window-focus", checked([this](const std::string& l, const Json&) {
                 windows_.set_focus(l);
                 return Reply::null();
             }));
    ops_.add("window-create", checked([this](const std::string& l, const Json& body) {
                 std::string error;
                 // Without a config, error holds the text for the page; a label already in use is
                 // refused separately by create().
                 auto config = window_config_of(l, body, error);
                 if (!config) return Reply::error(error);
                 if (!windows_.create(*config))
                     return Reply::error("window `" + l + "` already exists");
                 return Reply::null();
             }));
    // A close is a request the page may hold; destroy always closes.
    ops_.add("window-close", checked([this](const std::string& l, const Json&) {
                 // For a window that is not there this still answers null: request_close finds no
                 // state and close_window returns early. The test fake below reports such a window
                 // as an error instead.
                 request_close(l);
                 return Reply::null();
             }));
    ops_.add("window-destroy", checked([this](const std::string& l, const Json&) {
                 close_window(l);
                 return Reply::null();
             }));
    // A test fake: the user asking to close the window (title bar, window manager).
    ops_.add("window-close-request", checked([this](const std::string& l, const Json&) {
                 if (!windows_.exists(l)) return Reply::error("window `" + l + "` does not exist");
                 request_close(l);
                 return Reply::null();
             }));
    ops_.add("window-state", checked([this](const std::string& l, const Json&) {
                 auto s = windows_.state(l);
                 // A window that does not exist answers null rather than an error, so a page can
                 // use this to ask whether it is there.
                 if (!s) return Reply::null();
                 return Reply{true, window_state_json(*s).dump()};
             }));
}

// With hold_close set the window stays open and its page is only told; it goes when window-destroy
// is called. Without the flag, the close happens at once.
void HeadlessHost::request_close(const std::string& label) {
    auto s = windows_.state(label);
    if (s && s->hold_close) {
        app_.emit_to(label, "window:close-requested", "null");
    } else {
        close_window(label);
    }
}

// The early return keeps a second close of the same window from sending the event again or asking
// for another exit. The label is removed before the check for the last window, so that the one
// being closed no longer counts.
void HeadlessHost::close_window(const std::string& label) {
    if (!windows_.destroy(label)) return;
    // The window's page closes itself on this (a browser page opened for the window).
    app_.emit_to(label, "window:destroyed", "null");
    // The process ends with its last window.
    if (windows_.labels().empty()) request_exit(0);
}

// The queue is widened once a port is bound, whichever way it was found.
bool HeadlessHost::bind_port() {
    bool bound = bind_to_recorded_or_free_port();
    if (bound) server_->widen_listen_queue();
    return bound;
}

// Sets port_ and returns true once the server is bound to loopback. A requested port is final: 0
// takes any free one, another number is tried alone, and neither is recorded. With no request the
// recorded port is tried first, then a free one, which replaces the record.
bool HeadlessHost::bind_to_recorded_or_free_port() {
    std::filesystem::path record;
    try {
        // Without a data folder the record path stays empty, and the steps below that read or
        // write it are skipped.
        record = app_.data_dir() / "headless-port";
    } catch (const CommandError&) {
    }
    if (requested_port_) {
        if (*requested_port_ == 0) {
            port_ = server_->bind_to_any_port("127.0.0.1");
            return port_ > 0;
        }
        port_ = *requested_port_;
        return server_->bind_to_port("127.0.0.1", port_);
    }
    // Reuse the last port, so the page keeps its browser storage (tied to the origin).
    if (!record.empty()) {
        std::ifstream in(record);
        int last = 0;
        // A file holding 49152 leads to one try of that port. Text that is no number, 0 or 70000
        // is passed over, and a port that is taken falls through to a free one.
        if (in >> last && last > 0 && last < 65536 && server_->bind_to_port("127.0.0.1", last)) {
            port_ = last;
            return true;
        }
    }
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    if (!record.empty()) {
        // A failure to store the port is ignored: this run has its port, and the next one just
        // cannot reuse it.
        std::error_code ec;
        std::filesystem::create_directories(record.parent_path(), ec);
        std::ofstream(record) << port_ << "\n";
    }
    return true;
}

// Valid once run() has loaded the host name and bound the port; before that the origin would be
// incomplete.
std::string HeadlessHost::page_origin() const {
    return "http://" + host_name_ + ":" + std::to_string(port_);
}

// Runs before the port is bound, so the handlers read port_ when a request comes instead of
// capturing its value here. The library takes the first pattern that matches, which is why the
// catch-all routes stand last.
void HeadlessHost::install_routes() {
    auto& s = *server_;
    s.set_payload_max_length(kMaxBody);
    // Small answers go out at once, not after the peer's delayed acknowledgement.
    s.set_tcp_nodelay(true);
    // Only a connection that shows the token gets a thread of its own.
    s.set_shows_token([this](std::string_view head) {
        return request_head_shows_token(head, token_, "tavro_token_" + std::to_string(port_));
    });

    // Every request passes here before its route. The order is Host, Origin, the token exchange on
    // "/", the token itself and then the method, so a caller without the token gets 403 and does
    // not learn which routes exist. Unhandled lets the request go on to its route.
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Until a body is read whole, the connection cannot carry another request.
        if (request_has_body(req)) BridgeServer::expect_body();
        auto refuse = [&res](const char* why) {
            res.status = 403;
            res.set_content(why, "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        };
        const std::string port = std::to_string(port_);
        // A missing or repeated Host header is refused, since the comparison below looks at one
        // value. The name check also stops pages of a foreign name that resolves to this machine.
        if (req.get_header_value_count("Host") != 1) return refuse("bad host");
        const std::string host = req.get_header_value("Host");
        // The page's own name takes the cookie; the loopback names only the header token.
        const bool own_name = host == host_name_ + ":" + port;
        if (!own_name && host != "127.0.0.1:" + port && host != "localhost:" + port) {
            return refuse("bad host");
        }
        // A request without Origin passes this step, as browsers leave it out of plain navigations
        // and programs seldom send it; the token is still asked for below.
        if (req.has_header("Origin")) {
            if (req.get_header_value_count("Origin") != 1) return refuse("bad origin");
            std::string origin = req.get_header_value("Origin");
            if (origin != page_origin() && origin != "http://127.0.0.1:" + port &&
                origin != "http://localhost:" + port) {
                return refuse("bad origin");
            }
        }
        // Browsers do not keep cookies apart by port. With the port in the name, two hosts on 5000
        // and 5001 under one name do not overwrite each other's token.
        const std::string cookie = "tavro_token_" + port;
        if (req.path == "/" && req.method == "GET" && req.has_param("token")) {
            if (!tokens_equal(req.get_param_value("token"), token_)) return refuse("bad token");
            res.status = 303;
            res.set_header("Referrer-Policy", "no-referrer");
            if (own_name) {
                res.set_header("Location", "/");
                // Host-only: the browser sends it to this name alone.
                res.set_header("Set-Cookie",
                               cookie + "=" + token_ + "; HttpOnly; SameSite=Strict; Path=/");
            } else {
                // A cookie here would reach every server on this host: go to the own name.
                res.set_header("Location", page_origin() + "/?token=" + token_);
            }
            return httplib::Server::HandlerResponse::Handled;
        }
        std::string given = req.get_header_value("X-Tavro-Token");
        // The header wins when both are sent. A cookie that arrives under a loopback name is
        // ignored, so programs using those names have to send the header.
        if (given.empty() && own_name) given = cookie_value(req.get_header_value("Cookie"), cookie);
        if (!tokens_equal(given, token_)) return refuse("missing or wrong token");
        // TRACE, CONNECT and PRI: the library would read a PRI body without the cap.
        static const char* kMethods[] = {"GET",   "HEAD",   "POST",   "PUT",
                                         "PATCH", "DELETE", "OPTIONS"};
        if (std::find(std::begin(kMethods), std::end(kMethods), req.method) == std::end(kMethods)) {
            res.status = 405;
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // Fills res and returns true when path can be served, and returns false with res untouched
    // otherwise. The method check further down relies on this result as well.
    auto serve_file = [this](const std::string& path, httplib::Response& res, bool navigation) {
        const EmbeddedFile* files = app_.config().files;
        std::string want = path == "/" ? "/index.html" : path;
        const EmbeddedFile* f = find_embedded_file(files, want);
        // A route of the page (a reload on /settings) gets the entry; other files do not.
        if (!f && navigation) f = find_embedded_file(files, want = "/index.html");
        if (f) {
            std::string body(reinterpret_cast<const char*>(f->data), f->size);
            if (want == "/index.html") {
                std::string nonce = fresh_style_nonce();
                // Every placeholder gets the same nonce, and the policy header is built from it,
                // so page and header must come from one answer. The search starts over from the
                // front each time and ends when no placeholder is left.
                for (size_t at; (at = body.find(kStyleNoncePlaceholder)) != std::string::npos;) {
                    body.replace(at, std::strlen(kStyleNoncePlaceholder), nonce);
                }
                res.set_header("Content-Security-Policy", app_.config().security.header(nonce));
                res.set_header("Cache-Control", "no-store");
            }
            res.set_content(body, mime_type_for(want));
            res.set_header("Referrer-Policy", "no-referrer");
            res.set_header("X-Content-Type-Options", "nosniff");
            return true;
        }
        if (path == "/") {
            res.set_content(kPlaceholderPage, "text/html; charset=utf-8");
            res.set_header("Referrer-Policy", "no-referrer");
            return true;
        }
        return false;
    };

    // Reads the body under the cap; false (the status already set) when it cannot be had.
    auto read_body = [](const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& reader, std::string& out) {
        RequestBody body = read_request_body(req, reader, kMaxBody);
        if (body.status != 200) {
            res.status = body.status;
            // Part of a refused body may still be unread, and the next request could not be told
            // apart from it on this connection.
            res.set_header("Connection", "close");
            return false;
        }
        out = std::move(body.bytes);
        return true;
    };

    // The request thread reads and parses the body, posts the call to the loop and blocks until
    // the reply is there. The command itself can answer later and from elsewhere, since it holds
    // the reply function.
    s.Post(R"(/invoke/(.+))", [this, read_body](const httplib::Request& req, httplib::Response& res,
                                                const httplib::ContentReader& reader) {
        CommandCall call;
        {
            std::string body;
            if (!read_body(req, res, reader, body)) return;
            if (!body.empty()) {
                // The received bytes are kept as they came; the command builds what it takes.
                auto [status, args] = ArgumentBody::read(std::move(body));
                // Only text nested too deeply is answered here. An empty body skips the reading,
                // and call.args stays as it was constructed.
                if (status == JsonTextStatus::TooDeep) {
                    set_bridge_reply(res, Reply::error(too_deep_text()));
                    return;
                }
                call.args = std::move(args);
            }
        }
        call.command = req.matches[1];
        if (req.has_header("X-Tavro-Window"))
            call.window_label = req.get_header_value("X-Tavro-Window");
        const bool rows = req.get_header_value(kAnswerFormHeader) == kRecordRowsForm;
        // Shared, because both the reply function and the posted task hold the promise, and a
        // std::function must be copyable. A command has to reply exactly once: set_value throws on
        // a second reply, and the future waits for the first.
        auto done = std::make_shared<std::promise<Reply>>();
        auto future = done->get_future();
        call.reply = [done](Reply r) { done->set_value(std::move(r)); };
        std::string name = call.command;
        // The call is moved into the task, so the name is copied beforehand for the error text.
        // When dispatch returns false the task answers itself, or the request would go on waiting.
        loop_.post([this, call = std::move(call), done, name]() mutable {
            if (!handlers_.dispatch(app_, std::move(call))) {
                done->set_value(Reply::error(unknown_command_text(name)));
            }
        });
        set_bridge_reply(res, future.get(), rows);
    });

    s.Post(R"(/host/(.+))", [this, read_body](const httplib::Request& req, httplib::Response& res,
                                              const httplib::ContentReader& reader) {
        HostBody read;
        {
            std::string bytes;
            if (!read_body(req, res, reader, bytes)) return;
            read = read_host_body(std::move(bytes));
        }
        std::string name = req.matches[1];
        // Without the header the caller counts as the window "main".
        std::string label = req.has_header("X-Tavro-Window")
                                ? req.get_header_value("X-Tavro-Window")
                                : std::string("main");
        if (!read.refusal.empty()) {
            set_bridge_reply(res, Reply::error(read.refusal));
            return;
        }
        // The posted task uses this pointer later, on the loop's thread, so the entry in ops_ must
        // stay in place while requests are served.
        const HostBodyOperation* op = ops_.find(name);
        if (!op) {
            set_bridge_reply(res, Reply::error("unknown host operation " + name));
            return;
        }
        // Window operations belong to the main thread, as in the desktop host.
        auto done = std::make_shared<std::promise<Reply>>();
        auto future = done->get_future();
        loop_.post([this, op, body = std::move(read.body), label, done] {
            // Whatever an operation throws has to end in a reply: an exception leaving this task
            // would reach the loop, and the request thread would get no answer.
            try {
                done->set_value(guarded([&] { return (*op)(app_, body, label); }));
            } catch (const std::exception& e) {
                done->set_value(Reply::error(e.what()));
            }
        });
        set_bridge_reply(res, future.get());
    });

    // The stream is the page's own: it starts with its number (the event "stream"), which the
    // page's close holds name, and they end with it.
    s.Get("/events", [this](const httplib::Request& req, httplib::Response& res) {
        std::string label = req.has_param("window") ? req.get_param_value("window") : "main";
        // At the limit the hub opens nothing, and the 503 is sent before any close hold is
        // touched. From here on, the release function at the end undoes both the open stream and
        // its entry in holds.
        auto stream = events_.open(label, kMaxEventStreams);
        if (!stream) {
            res.status = 503;
            res.set_content("too many event streams", "text/plain");
            return;
        }
        auto holds = windows_.close_holds();
        holds->stream_opened(stream->id);
        res.set_header("Cache-Control", "no-store");
        // The library calls the provider again after each true result, so the flag that the first
        // message went out has to live outside the call.
        auto introduced = std::make_shared<bool>(false);
        res.set_chunked_content_provider(
            "text/event-stream",
            [stream, introduced](size_t, httplib::DataSink& sink) {
                if (!*introduced) {
                    *introduced = true;
                    std::string hello =
                        "event: stream\ndata: " + std::to_string(stream->id) + "\n\n";
                    return sink.write(hello.data(), hello.size());
                }
                // In short waits, so that a page that went away ends its stream soon.
                std::vector<std::shared_ptr<const std::string>> events;
                // The loop ends as soon as a slice brings events, so they are not held back until
                // the 10 s are over.
                for (int slice = 0; slice < kKeepAliveSlices && events.empty(); ++slice) {
                    events = EventHub::wait(*stream, kEventSlice);
                    {
                        // closed changes under the stream's mutex, so it is read under it. Once it
                        // is set the stream ends, even if this slice still brought events.
                        std::lock_guard lock(stream->mutex);
                        if (stream->closed) return false;
                    }
                    // Asked only when there is nothing to send; with events at hand, a failed
                    // write ends the stream.
                    if (events.empty() && BridgeServer::peer_closed()) return false;
                }
                // A line that starts with a colon is a comment in an event stream, so the page
                // sees no event; 14 is the length of the text with its two line breaks.
                if (events.empty()) return sink.write(": keep-alive\n\n", 14);
                // Small events go out together; a large one is written from its own text.
                std::string chunk;
                // For events of 1 KB, 100 KB and 2 KB there are three writes: the first event with
                // the "data: " of the second, then the second's own text, then its closing blank
                // line together with the whole third event.
                for (auto& e : events) {
                    if (e->size() < kEventCopyLimit) {
                        chunk += "data: ";
                        chunk += *e;
                        chunk += "\n\n";
                        continue;
                    }
                    chunk += "data: ";
                    if (!sink.write(chunk.data(), chunk.size())) return false;
                    chunk = "\n\n";
                    if (!sink.write(e->data(), e->size())) return false;
                }
                return sink.write(chunk.data(), chunk.size());
            },
            [this, stream, holds](bool) {
                // Runs however the stream ended. After close_all() the hub no longer lists the
                // stream, and closing it again does no harm.
                events_.close(stream);
                holds->stream_ended(stream->id);
            });
    });

    // Comes after /events and takes every other GET. An /invoke/ or /host/ path gets 405 here,
    // because those exist for POST alone.
    s.Get(R"(/.*)", [serve_file](const httplib::Request& req, httplib::Response& res) {
        if (req.path.rfind("/invoke/", 0) == 0 || req.path.rfind("/host/", 0) == 0) {
            res.status = 405;
            return;
        }
        if (req.path == "/asset") {
            serve_asset(req, res);
            return;
        }
        // A browser that loads a page names text/html in Accept. A script asking for a missing
        // file usually does not, and gets 404 instead of the entry page.
        bool navigation = req.get_header_value("Accept").find("text/html") != std::string::npos;
        if (!serve_file(req.path, res, navigation)) res.status = 404;
    });
    // Known routes under a method they do not take answer 405, others 404. The body is not
    // read: the connection closes after the answer.
    auto is_route = [serve_file](const std::string& path, bool posts) {
        httplib::Response probe;
        return path == "/events" || path == "/asset" ||
               (!posts && (path.rfind("/invoke/", 0) == 0 || path.rfind("/host/", 0) == 0)) ||
               serve_file(path, probe, false);
    };
    s.Post(R"(/.*)", [is_route](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader&) {
        res.status = is_route(req.path, true) ? 405 : 404;
    });
    auto other_method = [is_route](const httplib::Request& req, httplib::Response& res) {
        res.status = is_route(req.path, false) ? 405 : 404;
    };
    auto other_method_with_body = [other_method](
                                      const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader&) { other_method(req, res); };
    s.Put(R"(/.*)", other_method_with_body);
    s.Delete(R"(/.*)", other_method_with_body);
    s.Patch(R"(/.*)", other_method_with_body);
    s.Options(R"(/.*)", other_method);
}

// Tells other programs where this host listens and with which token. The text goes to a temporary
// file that is then renamed over the target, so a reader finds the old file or the whole new one,
// not half of it.
void HeadlessHost::write_bridge_file() {
    std::filesystem::path dir = app_.data_dir();
    std::filesystem::path target = dir / "bridge.json";
    std::filesystem::path tmp = dir / ".bridge.json.tmp";
    // url: for programs (header token); pageUrl: what a browser opens (the cookie's name).
    Json j = {{"url", "http://127.0.0.1:" + std::to_string(port_) + "/"},
              {"pageUrl", page_origin() + "/"},
              {"token", token_},
              {"pid", static_cast<long long>(::getpid())}};
    std::string text = j.dump() + "\n";
    ::unlink(tmp.c_str());
    // O_EXCL makes the open fail if something already has that name, even a symbolic link, and
    // mode 0600 keeps the token from other users. On failure no file is written and the host runs
    // on.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // A short write counts as a failure, and the temporary file is dropped instead of renamed. The
    // sync comes before the rename, so the new name does not appear ahead of its content.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (ok && ::rename(tmp.c_str(), target.c_str()) == 0) {
        // Remembered only after a successful rename; remove_bridge_file does nothing while this is
        // empty.
        bridge_path_ = target.string();
    } else {
        ::unlink(tmp.c_str());
    }
}

void HeadlessHost::remove_bridge_file() {
    if (bridge_path_.empty()) return;
    // Only while it is still ours: another instance may have written its own since.
    FileBytes read = read_regular_file(bridge_path_, 4096);
    if (!read) return;
    // With exceptions switched off, broken text gives a discarded value, which is no object, so
    // the file is left alone.
    Json j = Json::parse(read.bytes, nullptr, false);
    if (!j.is_object()) return;
    auto token = j.find("token");
    auto pid = j.find("pid");
    // Token and process id must both match before the file is removed; a field that is missing or
    // of another type counts as someone else's file.
    if (token == j.end() || !token->is_string() || *token != token_) return;
    if (pid == j.end() || !pid->is_number_integer() ||
        pid->get<long long>() != static_cast<long long>(::getpid())) {
        return;
    }
    ::unlink(bridge_path_.c_str());
}

// Returns the exit code of the loop, or 1 when there is no data folder or no port. The calling
// thread runs the loop until an exit is requested, while a second thread serves requests.
int HeadlessHost::run(const std::function<void()>& setup) {
    try {
        // Comes first, because the page's origin and the Host check are both built from this name.
        host_name_ = load_or_make_bridge_host_name(app_.data_dir());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: the headless host has no data folder: %s\n", e.what());
        return 1;
    }
    install_routes();
    if (!bind_port()) {
        // Saved at once, as the calls that follow may change errno.
        int err = errno;
        if (requested_port_ && *requested_port_ > 0) {
            std::fprintf(stderr, "error: the headless host cannot listen on 127.0.0.1:%d: %s\n",
                         *requested_port_, std::strerror(err));
        } else {
            std::fprintf(stderr, "error: the headless host cannot listen on 127.0.0.1\n");
        }
        return 1;
    }
    std::thread server_thread([this] { server_->serve(); });
    // setup is held by reference, which works because run() does not return before the loop has
    // ended. The bridge file and the printed link come after setup, so whoever follows them meets
    // an app that is set up.
    loop_.post([this, &setup] {
        setup();
        write_bridge_file();
        std::fprintf(stderr, "Tavro Player (headless) is at %s/?token=%s\n", page_origin().c_str(),
                     token_.c_str());
        std::fflush(stderr);
    });
    int code = loop_.run();
    // The file goes first, so that programs stop finding a host that is ending. Closing the
    // streams then wakes their threads, and their providers return false.
    remove_bridge_file();
    events_.close_all();
    // Keep-alive connections would hold a join for seconds; the process ends right after.
    server_->stop_serving();
    server_thread.detach();
    // The detached thread may still be inside serve(), so the server object is given up without
    // being deleted and lasts until the process ends.
    server_.release();
    return code;
}

}  // namespace tavro
