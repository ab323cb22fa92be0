/*
 * Runs the application on GTK and WebKitGTK: it opens the configured windows, serves their pages
 * over a custom URI scheme and answers the pages' calls. Calls come as script messages or as
 * requests to the scheme, meet the same test of the page's address, and go to the command
 * dispatcher or to the table of host operations. Replies of commands may come on other threads, so
 * they are encoded there and posted to the GTK main thread, which owns the views. run() prepares
 * the web context and the operations before the first window, then stays in the main loop until
 * request_exit().
 */
#include "host/desktop/desktop_host.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "host/app.h"
#include "host/app_operations.h"
#include "host/argument_body.h"
#include "host/asset_body.h"
#include "host/asset_files.h"
#include "host/desktop/asset_stream.h"
#include "host/desktop/desktop_identity.h"
#include "host/desktop/file_dialog.h"
#include "host/desktop/gtk_file_drop.h"
#include "host/desktop/gtk_window_geometry.h"
#include "host/desktop/x11_guard_backend.h"
#include "host/desktop/x11_shortcut_backend.h"
#include "host/desktop/x11_window_query.h"
#include "host/dialog_operations.h"
#include "host/event_emit_operation.h"
#include "host/host_operations.h"
#include "host/invocation.h"
#include "host/json_document.h"
#include "host/mime.h"
#include "host/page_reloads.h"
#include "host/record_rows.h"
#include "host/shortcut_operations.h"
#include "host/software_drawing.h"
#include "host/webview_message.h"
#include "host/window_geometry_operations.h"
#include "host/window_look.h"
#include "host/window_options.h"
#include "platform/dialog_request.h"
#include "platform/heap_trim.h"
#include "platform/render_devices.h"
#include "platform/services.h"

namespace tavro {

namespace {

constexpr const char* kScheme = "tavro";
constexpr const char* kOrigin = "tavro://localhost";

// One window and its page. views_ owns it through a unique_ptr, so its address stays the same
// while signal handlers, the reload timer and by_manager_ hold raw pointers to it. Many fields
// only remember what was last set, so that state() can report it.
struct View {
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* web = nullptr;
    bool minimized = false;
    bool maximized = false;
    bool topmost = false;
    bool dark = false;
    // The colour painted behind the page; none keeps the window clear.
    std::optional<Rgba> background;
    std::vector<std::string> effects;
    std::optional<Rgba> effect_color;
    bool shadow = true;
    std::string title;
    std::optional<Size> min_size;  // logical
    std::optional<Size> max_size;
    bool ignore_cursor_events = false;
    bool focusable = true;
    bool skip_taskbar = false;
    bool decorations = true;
    bool transparent = false;
    bool resizable = true;
    // While set, a requested close only sends the page an event. The start of any load clears it,
    // so a page that is gone cannot keep its window open.
    bool hold_close = false;
    // The last outer rectangle seen, to send moves and resizes once each.
    Rect last;
    // A page whose process ended: when it loads again, and the wait under way.
    PageReloads reloads;
    // GLib's id of the waiting reload, 0 when none waits; it must go back to 0 once the timer has
    // fired, because the id is then no longer valid.
    guint reload_source = 0;
};

// Off X11: reassert on the guard thread goes back to the main thread; nothing is watched.
class DesktopGuardBackend : public GuardBackend {
  public:
    explicit DesktopGuardBackend(App& app) : app_(app) {}
    // Reports success although no event will ever follow.
    bool subscribe(GuardEvent) override { return true; }
    void unsubscribe(GuardEvent) override {}
    bool exists(WindowHandle) override { return true; }
    WindowHandle root_of(WindowHandle) override { return 0; }
    std::optional<std::string> window_class(WindowHandle) override { return std::nullopt; }
    void reassert(WindowHandle w) override;

  private:
    App& app_;
};

// Off X11 (a Wayland-only display) no program may grab keys system-wide.
class NoShortcutBackend : public ShortcutBackend {
  public:
    bool grab(const Accelerator&) override { return false; }
    void ungrab(const Accelerator&) override {}
};

// Carries out the host interfaces over the map of views. Window methods that take a label look it
// up first and answer false, an empty optional or NoWindow when no such window is open. They touch
// GTK and so belong on the main thread, while emit(), post_main() and request_exit() hand their
// work to that thread.
class DesktopHost : public HostBackend, public WindowHost, public WindowGeometryHost {
  public:
    DesktopHost(App& app, HostHandlers handlers) : app_(app), handlers_(std::move(handlers)) {}

    int run(const std::function<void()>& setup, SoftwareDrawing& software);

    // HostBackend
    void emit(std::optional<std::string> target, std::string event, std::string payload) override {
        // Built here and moved on: a payload may be a whole song list. A call of a global's
        // method with one JSON argument is read by the engine as JSON: a batch of a scan
        // compiled as code took tens of megabytes in the page's process, and kept some.
        std::string script = "__tavroHost.take([";
        // The event name is escaped as a JSON string, but the payload goes in as it is and must
        // already be JSON. Event `window:close-requested` with payload `null` gives
        // `__tavroHost.take(["window:close-requested",null])`.
        JsonWriter::append_string(script, event);
        // The 3 extra bytes are the comma and the closing `])`, so the string grows at most once
        // for a large payload.
        script.reserve(script.size() + payload.size() + 3);
        script += ',';
        script += payload;
        script += "])";
        post_main([this, target = std::move(target), script = std::move(script)] {
            // The windows are looked up when the posted call runs, so one that closed in the
            // meantime is simply passed over. Without a target every open window gets the event.
            for (auto& [label, v] : views_) {
                if (target && *target != label) continue;
                webkit_web_view_evaluate_javascript(v->web, script.c_str(), -1, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr);
            }
            heap_released(script.size());
        });
    }
    WindowHost& windows() override { return *this; }
    void post_main(std::function<void()> fn) override {
        auto* heap = new std::function<void()>(std::move(fn));
        // GLib calls the function directly when the caller already runs the main context, and
        // queues it otherwise. On the main thread the effect may therefore be there before
        // post_main() returns, and a caller must not count on a delay. The destroy callback frees
        // the function in both cases.
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer p) -> gboolean {
                (*static_cast<std::function<void()>*>(p))();
                return G_SOURCE_REMOVE;
            },
            heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
    }
    void request_exit(int code) override {
        post_main([this, code] {
            // Set before the loop is told to quit, because run() returns this value as soon as
            // gtk_main() ends.
            exit_code_ = code;
            gtk_main_quit();
        });
    }

    // WindowHost (main thread)
    bool exists(const std::string& l) override { return find(l) != nullptr; }
    bool is_visible(const std::string& l) override {
        auto* v = find(l);
        return v && gtk_widget_get_visible(v->window);
    }
    bool unminimize(const std::string& l) override {
        auto* v = find(l);
        if (!v) return false;
        gtk_window_deiconify(GTK_WINDOW(v->window));
        // Remembered at once instead of waiting for the window manager; a later window-state-event
        // overwrites it with the state that really holds.
        v->minimized = false;
        return true;
    }
    bool show(const std::string& l) override {
        auto* v = find(l);
        if (!v) return false;
        gtk_widget_show_all(v->window);
        return true;
    }
    bool hide(const std::string& l) override {
        auto* v = find(l);
        if (!v) return false;
        gtk_widget_hide(v->window);
        return true;
    }
    bool set_focus(const std::string& l) override {
        auto* v = find(l);
        if (!v) return false;
        gtk_window_present(GTK_WINDOW(v->window));
        return true;
    }
    bool set_topmost(const std::string& l, bool on) override {
        auto* v = find(l);
        if (!v) return false;
        gtk_window_set_keep_above(GTK_WINDOW(v->window), on);
        v->topmost = on;
        return true;
    }
    bool set_dark(const std::string& l, bool dark) override {
        auto* v = find(l);
        if (!v) return false;
        GdkWindow* gw = gtk_widget_get_window(v->window);
        // The property lives on the GdkWindow, which exists once the widget is realized;
        // create_window() realizes it even for a window that starts hidden.
        if (!gw) return false;
        const char* variant = dark ? "dark" : "light";
        // The window manager reads this property to choose the look of the title bar. The length
        // counts 8-bit elements without the closing zero: 4 for `dark`, 5 for `light`.
        gdk_property_change(gw, gdk_atom_intern_static_string("_GTK_THEME_VARIANT"),
                            gdk_atom_intern_static_string("UTF8_STRING"), 8, GDK_PROP_MODE_REPLACE,
                            reinterpret_cast<const guchar*>(variant), int(std::strlen(variant)));
        v->dark = dark;
        return true;
    }
    std::optional<std::uintptr_t> native_handle(const std::string& l) override {
        auto* v = find(l);
        if (!v) return std::nullopt;
        GdkWindow* gw = gtk_widget_get_window(v->window);
        // The X11 id may be asked only of an X11 window, so on another display the answer is
        // empty.
        if (!gw || !GDK_IS_X11_WINDOW(gw)) return std::nullopt;
        return std::uintptr_t(GDK_WINDOW_XID(gw));
    }
    // Puts together what GTK can answer now (visibility, focus, the outer rectangle, the scale)
    // and what the View remembers, such as topmost, the size limits and the effects.
    std::optional<WindowState> state(const std::string& l) override {
        auto* v = find(l);
        if (!v) return std::nullopt;
        WindowState s;
        s.label = l;
        s.visible = gtk_widget_get_visible(v->window);
        s.minimized = v->minimized;
        s.focused = gtk_window_is_active(GTK_WINDOW(v->window));
        s.topmost = v->topmost;
        s.dark = v->dark;
        s.maximized = v->maximized;
        s.background = v->background;
        s.effects = v->effects;
        s.effect_color = v->effect_color;
        s.shadow = v->shadow;
        s.title = v->title;
        Rect r = gtk_outer_rect(v->window);
        s.x = r.left;
        s.y = r.top;
        s.width = r.width();
        s.height = r.height();
        s.scale_factor = gtk_monitor_scale(v->window);
        s.min_size = v->min_size;
        s.max_size = v->max_size;
        s.ignore_cursor_events = v->ignore_cursor_events;
        s.focusable = v->focusable;
        s.skip_taskbar = v->skip_taskbar;
        s.decorations = v->decorations;
        s.transparent = v->transparent;
        s.resizable = v->resizable;
        s.hold_close = v->hold_close;
        return s;
    }

    // WindowGeometryHost (main thread)
    std::vector<Monitor> monitors() override { return gtk_monitors(gdk_display_get_default()); }
    std::optional<Monitor> current_monitor(const std::string& l) override {
        auto* v = find(l);
        return v ? gtk_monitor_of(v->window) : std::nullopt;
    }
    bool set_position(const std::string& l, double x, double y, bool physical) override {
        auto* v = find(l);
        if (!v) return false;
        // Physical values get a scale of 1; logical ones use the scale of the monitor that the
        // window is on at this moment, before the move.
        double scale = physical ? 1 : gtk_monitor_scale(v->window);
        gtk_move_physical(v->window, to_physical(x, scale), to_physical(y, scale));
        return true;
    }
    bool set_size(const std::string& l, double width, double height, bool physical) override {
        auto* v = find(l);
        if (!v) return false;
        double scale = physical ? 1 : gtk_monitor_scale(v->window);
        gtk_resize_physical(v->window, to_physical(width, scale), to_physical(height, scale));
        return true;
    }
    bool set_min_size(const std::string& l, std::optional<Size> logical) override {
        auto* v = find(l);
        if (!v) return false;
        v->min_size = logical;
        // Both limits are passed each time, so that changing one keeps the other. An empty size
        // takes its limit away.
        gtk_apply_size_limits(v->window, v->min_size, v->max_size);
        return true;
    }
    bool set_max_size(const std::string& l, std::optional<Size> logical) override {
        auto* v = find(l);
        if (!v) return false;
        v->max_size = logical;
        gtk_apply_size_limits(v->window, v->min_size, v->max_size);
        return true;
    }
    bool set_ignore_cursor_events(const std::string& l, bool ignore) override {
        auto* v = find(l);
        if (!v) return false;
        gtk_set_pointer_pass_through(v->window, ignore);
        v->ignore_cursor_events = ignore;
        return true;
    }
    bool set_focusable(const std::string& l, bool focusable) override {
        auto* v = find(l);
        if (!v) return false;
        gtk_window_set_accept_focus(GTK_WINDOW(v->window), focusable);
        // Goes together with the line above: a window that does not accept focus should not ask
        // for it when it is shown either.
        gtk_window_set_focus_on_map(GTK_WINDOW(v->window), focusable);
        v->focusable = focusable;
        return true;
    }
    // The hold belongs to the view's page: it goes when the view loads a page again.
    CloseHoldAnswer set_hold_close(const std::string& l, bool hold,
                                   std::optional<std::uint64_t>) override {
        auto* v = find(l);
        if (!v) return CloseHoldAnswer::NoWindow;
        v->hold_close = hold;
        return CloseHoldAnswer::Done;
    }
    std::vector<std::string> labels() override {
        std::vector<std::string> out;
        for (auto& [l, v] : views_) out.push_back(l);
        return out;
    }

    bool create_window(const WindowConfig& c);
    void destroy_window(const std::string& label);

  private:
    View* find(const std::string& l) {
        auto it = views_.find(l);
        return it == views_.end() ? nullptr : it->second.get();
    }
    View* find(GtkWidget* window) {
        // GTK's and WebKit's callbacks know only their widget, so these lookups walk through the
        // few open views instead of keeping further maps in step.
        for (auto& [l, v] : views_) {
            if (v->window == window) return v.get();
        }
        return nullptr;
    }
    View* find(WebKitWebView* web) {
        for (auto& [l, v] : views_) {
            if (v->web == web) return v.get();
        }
        return nullptr;
    }
    // A close from the page, the title bar or the window manager: held, it only tells the
    // page.
    void close_requested(const std::string& label);
    void init_context();
    void add_operations();
    static void serve_app(WebKitURISchemeRequest* req, gpointer self);
    void serve_call(WebKitURISchemeRequest* req, const std::string& path);
    static void serve_asset(WebKitURISchemeRequest* req, gpointer self);
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer view);
    static gboolean on_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t,
                              gpointer self);
    static gboolean on_configure(GtkWidget* w, GdkEventConfigure* e, gpointer self);
    static gboolean on_draw(GtkWidget* w, cairo_t* cr, gpointer view);
    void start_dragging(View& v);

    App& app_;
    HostHandlers handlers_;
    WebKitWebContext* context_ = nullptr;
    std::map<std::string, std::unique_ptr<View>> views_;
    // Leads from a script message to its view, since the message signal names only the content
    // manager. destroy_window() removes the entry before the View is freed.
    std::map<WebKitUserContentManager*, View*> by_manager_;
    HostOperations ops_;
    std::shared_ptr<ShortcutBackend> shortcut_backend_;
    std::shared_ptr<GlobalShortcuts> shortcuts_;
    int exit_code_ = 0;
    // Switched on by install_mini_boundary for the label `main`, and read by on_configure() before
    // it corrects a position.
    bool bounded_main_ = false;
    friend class DesktopGuardBackend;
};

void DesktopGuardBackend::reassert(WindowHandle w) {
    // Runs on the main thread, as labels(), native_handle() and set_topmost() require. The window
    // is searched for again there, so a handle whose window has closed by then does nothing.
    app_.post_main([this, w] {
        auto& host = app_.windows();
        for (const auto& l : host.labels()) {
            if (host.native_handle(l) == w) host.set_topmost(l, true);
        }
    });
}

using Headers = std::initializer_list<std::pair<const char*, std::string>>;

// An answer of the scheme handler from a stream of `size` bytes; empty header values are left out.
void finish_with_stream(WebKitURISchemeRequest* req, GInputStream* in, gint64 size, int status,
                        const std::string& mime, Headers headers) {
    // The response takes a reference of its own to the stream, so `in` remains the caller's to
    // release.
    WebKitURISchemeResponse* res = webkit_uri_scheme_response_new(in, size);
    webkit_uri_scheme_response_set_status(res, guint(status), nullptr);
    // The engine wants the bare type; a charset parameter makes style sheets unreadable.
    std::string type = mime.substr(0, mime.find(';'));
    webkit_uri_scheme_response_set_content_type(res, type.c_str());
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(h, "Content-Type", mime.c_str());
    soup_message_headers_append(h, "Referrer-Policy", "no-referrer");
    soup_message_headers_append(h, "X-Content-Type-Options", "nosniff");
    for (const auto& [name, value] : headers) {
        if (!value.empty()) soup_message_headers_append(h, name, value.c_str());
    }
    // The response takes over the headers here, so they are not freed in this function.
    webkit_uri_scheme_response_set_http_headers(res, h);
    webkit_uri_scheme_request_finish_with_response(req, res);
    g_object_unref(res);
}

GBytes* bytes_of(std::string text) {
    // The string moves to the heap and GBytes points into its buffer, so a large text is not
    // copied. The callback deletes the string when the last reference to the bytes goes.
    auto* owned = new std::string(std::move(text));
    return g_bytes_new_with_free_func(
        owned->data(), owned->size(),
        [](gpointer p) {
            auto* held = static_cast<std::string*>(p);
            heap_released(held->capacity());
            delete held;
        },
        owned);
}

void finish_with_bytes(WebKitURISchemeRequest* req, int status, std::string body,
                       const std::string& mime, Headers headers = {}) {
    // Read before the move below, which leaves body without its content.
    gint64 size = gint64(body.size());
    GBytes* bytes = bytes_of(std::move(body));
    GInputStream* in = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    finish_with_stream(req, in, size, status, mime, headers);
    g_object_unref(in);
}

// A command's or operation's answer, `{"ok": …}` or `{"error": …}`, as the page fetches it:
// the result's text is handed over as it is, not copied into the envelope.
struct ReplyStream {
    GInputStream* in = nullptr;
    gint64 size = 0;
};
// Turns a reply into a stream and its exact size. It uses no window or request, so it can run on
// the thread that a reply comes on. The caller owns the stream until finish_with_reply() releases
// it.
ReplyStream reply_stream(Reply r, bool record_rows = false) {
    ReplyStream s;
    s.in = g_memory_input_stream_new();
    if (record_rows && has_record_rows_form(r)) {
        std::string body = record_rows_body(r);
        s.size = gint64(body.size());
        GBytes* b = bytes_of(std::move(body));
        g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(s.in), b);
        g_bytes_unref(b);
        return s;
    }
    r.materialize();
    std::string head = r.ok ? "{\"ok\":" : "{\"error\":";
    // Counted before the parts are moved away. For `{"ok":true}` that is 6 for the head, 4 for the
    // value and 1 for the closing brace: 11.
    s.size = gint64(head.size() + r.json.size() + 1);
    for (std::string* part : {&head, &r.json}) {
        GBytes* b = bytes_of(std::move(*part));
        g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(s.in), b);
        g_bytes_unref(b);
    }
    // The brace is a string literal that outlives the stream, so no function to free it is given.
    g_memory_input_stream_add_data(G_MEMORY_INPUT_STREAM(s.in), "}", 1, nullptr);
    return s;
}

// A command's or operation's answer as one text for the message channel: `{"same": true}` for
// a list the page already holds, the compact form when asked and the reply has one, else
// `{"ok": …}` or `{"error": …}`; the library's version goes last, which the page reads beside it.
std::string message_answer_text(Reply r, bool record_rows) {
    if (r.unchanged) return R"({"same":true})";
    std::string j;
    if (record_rows && has_record_rows_form(r)) {
        j = record_rows_body(r);
    } else {
        r.materialize();
        // Room for the longest envelope: `{"error":` has 9 characters and the closing brace is the
        // tenth.
        j.reserve(r.json.size() + 10);
        j = r.ok ? "{\"ok\":" : "{\"error\":";
        j += r.json;
        j += '}';
        heap_released(r.json.capacity());
        r.json = {};
    }
    // The version is put in before the last brace: `{"ok":1}` with version `a` becomes
    // `{"ok":1,"version":"a"}`. A text that does not end in a brace is left as it is.
    if (!r.version.empty() && j.ends_with('}')) {
        j.pop_back();
        j += ",\"version\":";
        JsonWriter::append_string(j, r.version);
        j += '}';
    }
    return j;
}

void finish_with_reply(WebKitURISchemeRequest* req, ReplyStream s) {
    // The status is 200 for a failed command as well; the page tells the two apart by `ok` or
    // `error` in the body.
    finish_with_stream(req, s.in, s.size, 200, "application/json; charset=utf-8",
                       {{"Cache-Control", "no-store"}});
    g_object_unref(s.in);
}

void finish_with_status(WebKitURISchemeRequest* req, int status, std::string text) {
    finish_with_bytes(req, status, std::move(text), "text/plain; charset=utf-8");
}

// Fails the load itself, where finish_with_status() would give the page a response with a status
// to read.
void fail_request(WebKitURISchemeRequest* req, const char* why) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why);
    webkit_uri_scheme_request_finish_error(req, e);
    g_error_free(e);
}

// The request's body, at most kMaxCallBody bytes; none when it is longer or cannot be read.
constexpr gsize kMaxCallBody = 64u * 1024u * 1024u;
std::optional<std::string> request_body(WebKitURISchemeRequest* req) {
    GInputStream* in = webkit_uri_scheme_request_get_http_body(req);
    std::string out;
    // A request without a body gives an empty string, which callers must tell from the empty
    // optional of a failure.
    if (!in) return out;
    char buffer[64 * 1024];
    bool failed = false;
    for (gssize n; (n = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr)) != 0;) {
        // Tested before the piece is appended, so the text never exceeds 67108864 bytes: with 10
        // bytes of room left, a piece of 11 is refused. A failed read takes the same way out.
        if (n < 0 || out.size() + gsize(n) > kMaxCallBody) {
            failed = true;
            break;
        }
        out.append(buffer, gsize(n));
    }
    g_object_unref(in);
    if (failed) return std::nullopt;
    return out;
}

std::string unescaped(const std::string& text) {
    // `a%2Fb` becomes `a/b`. GLib returns null for a malformed escape, which turns into an empty
    // string here.
    char* decoded = g_uri_unescape_string(text.c_str(), nullptr);
    std::string out = decoded ? decoded : "";
    g_free(decoded);
    return out;
}

void DesktopHost::serve_app(WebKitURISchemeRequest* req, gpointer self_ptr) {
    auto* self = static_cast<DesktopHost*>(self_ptr);
    std::string path = webkit_uri_scheme_request_get_path(req);
    // Calls share the scheme with the files, so these two prefixes are sorted out before any file
    // is looked up.
    if (path.rfind("/invoke/", 0) == 0 || path.rfind("/host/", 0) == 0)
        return self->serve_call(req, path);
    if (path.empty() || path == "/") path = "/index.html";
    const EmbeddedFile* files = self->app_.config().files;
    const EmbeddedFile* f = find_embedded_file(files, path);
    // A path without a dot is taken for a route of the page: `/settings` gets index.html, while a
    // missing `/app.js` fails. The assignment inside the call also changes path, so that the type
    // and the policy below are those of index.html.
    if (!f && path.find('.') == std::string::npos)
        f = find_embedded_file(files, path = "/index.html");
    if (!f) return fail_request(req, "no such file");
    // A copy, because the placeholders are replaced in it for this answer alone.
    std::string body(reinterpret_cast<const char*>(f->data), f->size);
    std::string csp;
    if (path == "/index.html") {
        std::string nonce = fresh_style_nonce();
        // The same nonce goes into the page and into its policy header, otherwise the two would
        // not match. Each pass searches from the start, so the loop ends only if the nonce does
        // not contain the placeholder.
        for (size_t at; (at = body.find(kStyleNoncePlaceholder)) != std::string::npos;) {
            body.replace(at, std::strlen(kStyleNoncePlaceholder), nonce);
        }
        csp = self->app_.config().security.header(nonce);
    }
    // For files other than index.html csp is empty, and finish_with_stream() leaves that header
    // out.
    finish_with_bytes(req, 200, std::move(body), mime_type_for(path),
                      {{"Content-Security-Policy", csp}});
}

// POST /invoke/<command> and /host/<operation> of a page, as the bridge takes them; the
// calling window is the view that asked.
void DesktopHost::serve_call(WebKitURISchemeRequest* req, const std::string& path) {
    // The window is found from the view that made the request, so a page cannot name another one
    // as the caller. A view that is not in views_ leads to the refusal below.
    View* v = find(webkit_uri_scheme_request_get_web_view(req));
    const char* uri = v ? webkit_web_view_get_uri(v->web) : nullptr;
    if (!uri || std::string(uri).rfind(std::string(kOrigin) + "/", 0) != 0)
        return finish_with_status(req, 403, "refused: not an application page");
    const char* method = webkit_uri_scheme_request_get_http_method(req);
    if (!method || std::string(method) != "POST")
        return finish_with_status(req, 405, "method not allowed");
    auto body = request_body(req);
    // An unreadable body and one over the limit both end here, since request_body() does not tell
    // them apart.
    if (!body) return finish_with_status(req, 413, "the body is too large");
    auto answer = [req](Reply r) { finish_with_reply(req, reply_stream(std::move(r))); };
    if (path.rfind("/invoke/", 0) == 0) {
        CommandCall call;
        call.command = unescaped(path.substr(std::strlen("/invoke/")));
        call.window_label = v->label;
        if (!body->empty()) {
            // The received bytes are kept as they came; the command builds what it takes.
            auto [status, args] = ArgumentBody::read(std::move(*body));
            if (status == JsonTextStatus::TooDeep) return answer(Reply::error(too_deep_text()));
            call.args = std::move(args);
        }
        // Kept for the error text, because call is moved into dispatch() below.
        std::string name = call.command;
        SoupMessageHeaders* asked = webkit_uri_scheme_request_get_http_headers(req);
        const char* form = asked ? soup_message_headers_get_one(asked, kAnswerFormHeader) : nullptr;
        const bool rows = form && form == kRecordRowsForm;
        // The reply may come long after this function has returned, so the request is held until
        // then. The posted answer drops the reference.
        g_object_ref(req);
        // Replies of jobs come on other threads: encoded there, only handed over here.
        call.reply = [this, req, rows](Reply r) {
            auto* s = new ReplyStream(reply_stream(std::move(r), rows));
            post_main([req, s] {
                finish_with_reply(req, *s);
                delete s;
                g_object_unref(req);
            });
        };
        if (!handlers_.dispatch(app_, std::move(call))) {
            // No command took the call, so no reply is expected: the request is answered here and
            // the reference taken above is given back.
            answer(Reply::error(unknown_command_text(name)));
            g_object_unref(req);
        }
        return;
    }
    // Host operations run right here on the main thread and return their reply, so the request
    // needs no extra reference.
    HostBody read = read_host_body(std::move(*body));
    if (!read.refusal.empty()) return answer(Reply::error(read.refusal));
    const HostBodyOperation* op = ops_.find(unescaped(path.substr(std::strlen("/host/"))));
    if (!op) return answer(Reply::error("unknown host operation"));
    // An exception must not travel up through the C code of WebKit that called this handler; it
    // becomes an error reply.
    try {
        answer((*op)(app_, read.body, v->label));
    } catch (const std::exception& e) {
        answer(Reply::error(e.what()));
    }
}

void DesktopHost::serve_asset(WebKitURISchemeRequest* req, gpointer) {
    // asset://localhost/<percent-encoded absolute path>
    const char* raw = webkit_uri_scheme_request_get_path(req);
    // Only the first slash, which belongs to the address, is dropped: `/%2Fhome%2Fa.mp3` becomes
    // `%2Fhome%2Fa.mp3` and then `/home/a.mp3`. A path that cannot be decoded becomes empty.
    auto asset = open_asset_file(unescaped(raw && raw[0] == '/' ? raw + 1 : ""));
    if (!asset) return fail_request(req, "no such file");
    SoupMessageHeaders* asked = webkit_uri_scheme_request_get_http_headers(req);
    const char* range = asked ? soup_message_headers_get_one(asked, "Range") : nullptr;
    // Three cases are kept apart: no header leaves the list empty, a readable one fills it, and an
    // unreadable one empties the optional, which the pair of -1 below then stands in for.
    std::optional<AskedRanges> ranges = AskedRanges{};
    if (range) ranges = parse_range_header(range);
    // A Range header that cannot be read is answered as one that cannot be served.
    if (!ranges) ranges = AskedRanges{{-1, -1}};
    AssetAnswer a = lay_out_asset(std::move(asset->file), asset->mime, *ranges);
    // An answer without a body still needs a stream, so an empty one with size 0 is used. Either
    // way the stream is released at the end of this function.
    GInputStream* in = a.body ? asset_input_stream(a.body) : g_memory_input_stream_new();
    // Our pages read the pixels of covers they draw (an anonymous cross-origin load).
    finish_with_stream(req, in, a.body ? gint64(a.body->size()) : 0, a.status, a.type,
                       {{"Content-Range", a.content_range},
                        {"Accept-Ranges", "bytes"},
                        {"Cache-Control", "no-store"},
                        {"Access-Control-Allow-Origin", kOrigin}});
    g_object_unref(in);
}

// Must run before the first create_window(), which builds its view on context_. Later views get
// the context through the view they are related to.
void DesktopHost::init_context() {
    std::string base = (app_.data_dir() / "webview").string();
    std::string data = base + "/data", cache = base + "/cache";
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    WebKitSecurityManager* sec = webkit_web_context_get_security_manager(context_);
    // The engine treats pages of the scheme as a secure origin, which some web features require.
    webkit_security_manager_register_uri_scheme_as_secure(sec, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, "asset");
    // The handlers get this object as a raw pointer and no function to free it, which holds
    // because the host is never destroyed.
    webkit_web_context_register_uri_scheme(context_, kScheme, &DesktopHost::serve_app, this,
                                           nullptr);
    webkit_web_context_register_uri_scheme(context_, "asset", &DesktopHost::serve_asset, this,
                                           nullptr);
}

gboolean DesktopHost::on_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t,
                                gpointer) {
    // Returning FALSE leaves a decision to WebKit's default. The remaining types, navigation and
    // new window, both carry a navigation decision, so the cast below fits.
    if (t == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(d);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* r = webkit_navigation_action_get_request(action);
    std::string uri = webkit_uri_request_get_uri(r);
    // Only our own pages; links that leave go through the opener's link script.
    if (uri.rfind(std::string(kOrigin) + "/", 0) == 0 || uri == kOrigin) return FALSE;
    if (uri.rfind("about:blank", 0) == 0) return FALSE;
    // A decision that was made here must be reported with TRUE, or WebKit would go on to its
    // default handling.
    webkit_policy_decision_ignore(d);
    return TRUE;
}

gboolean DesktopHost::on_configure(GtkWidget* w, GdkEventConfigure* e, gpointer self_ptr) {
    auto* self = static_cast<DesktopHost*>(self_ptr);
    if (View* v = self->find(w)) {
        Rect now = gtk_outer_rect(w);
        // Position and size are compared separately, because one configure event may change either
        // or both; a drag thus sends moves without resizes.
        if (now.left != v->last.left || now.top != v->last.top)
            self->app_.emit_to(v->label, "window:moved", moved_payload(now.left, now.top));
        if (now.width() != v->last.width() || now.height() != v->last.height())
            self->app_.emit_to(v->label, "window:resized",
                               resized_payload(now.width(), now.height()));
        v->last = now;
    }
    if (!self->bounded_main_ || !mini_boundary_enabled()) return FALSE;
    GdkWindow* gw = gtk_widget_get_window(w);
    if (!gw) return FALSE;
    GdkMonitor* mon = gdk_display_get_monitor_at_window(gdk_window_get_display(gw), gw);
    if (!mon) return FALSE;
    GdkRectangle work;
    gdk_monitor_get_workarea(mon, &work);
    // Rect takes left, top, right and bottom, so the width and height are added to the corner: x
    // 100 with width 400 gives a right edge of 500.
    Rect r{e->x, e->y, e->x + e->width, e->y + e->height};
    Rect c = clamp_to_work_area(r, {work.x, work.y, work.x + work.width, work.y + work.height});
    // Moves only when the position really changes. The move brings another configure event, and
    // that one finds c equal to r and ends the cycle.
    if (!(c == r)) gtk_window_move(GTK_WINDOW(w), c.left, c.top);
    // FALSE lets GTK go on with its own handling of the event, which the layout of the window
    // needs.
    return FALSE;
}

gboolean DesktopHost::on_message(WebKitUserContentManager* m, JSCValue* value,
                                 WebKitScriptMessageReply* reply, gpointer self_ptr) {
    auto* self = static_cast<DesktopHost*>(self_ptr);
    // No entry means that the view is already being taken down, and the message is left unhandled.
    auto it = self->by_manager_.find(m);
    if (it == self->by_manager_.end()) return FALSE;
    View* v = it->second;
    const char* uri = webkit_web_view_get_uri(v->web);
    // Only our own scheme may call.
    if (!uri || std::string(uri).rfind(std::string(kOrigin) + "/", 0) != 0) {
        webkit_script_message_reply_return_error_message(reply, "refused: not an application page");
        return TRUE;
    }
    // A message sent as JSON text is answered as JSON text: a string crosses between the
    // processes as it stands, where an object is built as a value of the engine here.
    const bool as_text = jsc_value_is_string(value);
    // Both calls return a string that belongs to this function, hence g_free() below; a null
    // result is read as an empty message.
    char* text = as_text ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
    WebviewMessage msg = read_webview_message(text ? text : "");
    g_free(text);
    JSCContext* js = jsc_value_get_context(value);
    // The context is only borrowed from the value, and the reply only from the signal. Both are
    // held because the answer may come later, and because an operation such as window-destroy can
    // take down the view before its own answer is sent.
    g_object_ref(js);
    webkit_script_message_reply_ref(reply);
    // The answer's whole text: `{"ok": …}`, `{"error": …}` or the compact form.
    auto answer_text = [js, reply, as_text](std::string j) {
        JSCValue* out = nullptr;
        if (as_text) {
            // The bytes only borrow the buffer of j, so the engine's string has to be made before
            // j goes out of scope.
            GBytes* bytes = g_bytes_new_static(j.data(), j.size());
            out = jsc_value_new_string_from_bytes(js, bytes);
            g_bytes_unref(bytes);
        } else {
            out = jsc_value_new_from_json(js, j.c_str());
        }
        webkit_script_message_reply_return_value(reply, out);
        g_object_unref(out);
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
        heap_released(j.capacity());
    };
    auto answer = [answer_text](Reply r) { answer_text(message_answer_text(std::move(r), false)); };
    if (!msg.refusal.empty()) {
        answer(Reply::error(msg.refusal));
        return TRUE;
    }
    if (msg.kind == "invoke") {
        // The call copies the label and the name, as the view may be closed before a job replies.
        CommandCall call;
        call.command = msg.name;
        call.window_label = v->label;
        call.args = std::move(msg.args);
        call.held_version = std::move(msg.held_version);
        std::string name = call.command;
        // Replies of jobs come from other threads; the reply object belongs to this one.
        call.reply = [self, answer_text, rows = as_text && msg.record_rows](Reply r) {
            // Encoded here, off the main thread: the page takes one text.
            std::string j = message_answer_text(std::move(r), rows);
            self->post_main(
                [answer_text, j = std::move(j)]() mutable { answer_text(std::move(j)); });
        };
        if (!self->handlers_.dispatch(self->app_, std::move(call)))
            answer(Reply::error(unknown_command_text(name)));
    } else if (msg.kind == "host") {
        const HostBodyOperation* op = self->ops_.find(msg.name);
        if (!op) {
            answer(Reply::error("unknown host operation"));
        } else {
            // As in serve_call(), an exception turns into an error reply before it can reach the C
            // code of the signal.
            try {
                answer((*op)(self->app_, msg.body, v->label));
            } catch (const std::exception& e) {
                answer(Reply::error(e.what()));
            }
        }
    } else {
        answer(Reply::error("unknown message kind"));
    }
    return TRUE;
}

// Builds the window in an order that matters: the script and the message handler are in place
// before the view exists, the signal handlers before the page loads. The view enters views_ at the
// very end. Returns false only when the label is already open.
bool DesktopHost::create_window(const WindowConfig& c) {
    if (views_.count(c.label)) return false;
    auto v = std::make_unique<View>();
    v->label = c.label;
    v->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* win = GTK_WINDOW(v->window);
    gtk_window_set_title(win, c.title.c_str());
    v->title = c.title;
    v->decorations = c.decorations;
    v->transparent = c.transparent;
    v->resizable = c.resizable;
    v->skip_taskbar = c.skip_taskbar;
    v->focusable = c.focusable;
    v->topmost = c.always_on_top;
    v->shadow = c.shadow;
    // A limit needs both of its sides: 300 × 0 sets none at all.
    if (c.min_width > 0 && c.min_height > 0) v->min_size = Size{c.min_width, c.min_height};
    if (c.max_width > 0 && c.max_height > 0) v->max_size = Size{c.max_width, c.max_height};
    // Logical sizes: GTK's units on a display of scale 1, as the monitor's scale is there.
    gtk_window_set_default_size(win, c.width, c.height);
    if (v->min_size || v->max_size) gtk_apply_size_limits(v->window, v->min_size, v->max_size);
    gtk_window_set_decorated(win, c.decorations);
    gtk_window_set_resizable(win, c.resizable);
    gtk_window_set_keep_above(win, c.always_on_top);
    gtk_window_set_skip_taskbar_hint(win, c.skip_taskbar);
    gtk_window_set_accept_focus(win, c.focusable);
    gtk_window_set_focus_on_map(win, c.focusable);
    // Centring wins over a position, and a position counts only when both x and y are given.
    if (c.centered) {
        gtk_window_set_position(win, GTK_WIN_POS_CENTER);
    } else if (c.x && c.y) {
        gtk_window_move(win, *c.x, *c.y);
    }
    // The visual with an alpha channel has to be set before the window is realized below. Where
    // the screen has none, the window keeps the default one. App-paintable stops GTK from painting
    // the theme's background.
    if (c.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(v->window);
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen))
            gtk_widget_set_visual(v->window, rgba);
        gtk_widget_set_app_paintable(v->window, TRUE);
    }
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    // Events that come before the page's own module is there go nowhere, as they went before.
    std::string label_script = "window.__TAVRO_LABEL__=" + Json(c.label).dump() +
                               ";window.__tavroHost={dispatch(){},take(){}};";
    // Test only, beside the console switch: logs the stored value of a probe key and sets it,
    // so a test can see the page's storage survive a restart.
    const char* console = std::getenv("TAVRO_WEBVIEW_CONSOLE");
    const char* probe = std::getenv("TAVRO_TEST_STORAGE_PROBE");
    if (console && std::string(console) == "1" && probe) {
        // dump() quotes and escapes the value, so it stands in the script as a string literal
        // whatever characters it holds.
        label_script +=
            "console.info('tavro: storage probe '+JSON.stringify(localStorage.getItem("
            "'tavro-test-probe')));localStorage.setItem('tavro-test-probe'," +
            Json(probe).dump() + ");";
    }
    // Test only, the same way: string values stored before the page reads its settings.
    const char* seed = std::getenv("TAVRO_TEST_STORAGE_SEED");
    if (console && std::string(console) == "1" && seed && c.label == "main") {
        // The last argument turns exceptions off: text that is not JSON gives a discarded value,
        // which is no object and is passed over.
        const Json values = Json::parse(seed, nullptr, false);
        if (values.is_object()) {
            for (const auto& [key, value] : values.items()) {
                if (!value.is_string()) continue;
                label_script +=
                    "localStorage.setItem(" + Json(key).dump() + "," + value.dump() + ");";
            }
        }
    }
    // Test only, the same way: a script run in every window, with the host module's window
    // functions reachable.
    const char* page_script = std::getenv("TAVRO_TEST_PAGE_SCRIPT");
    if (console && std::string(console) == "1" && page_script) {
        label_script += "window.__tavroTestHooks=true;";
        label_script += page_script;
        label_script += ";";
    }
    WebKitUserScript* us =
        webkit_user_script_new(label_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, us);
    webkit_user_script_unref(us);
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "tavro", nullptr);
    g_signal_connect(ucm, "script-message-with-reply-received::tavro",
                     G_CALLBACK(&DesktopHost::on_message), this);
    // Without a compositing manager a see-through window shows none of the page's accelerated
    // layers: the page is drawn in software there.
    bool software = c.transparent && !gdk_screen_is_composited(gtk_widget_get_screen(v->window));
    // Each view has settings of its own: a related view would share its relative's, and a
    // page's settings changed under it (the acceleration policy) crash its web process.
    WebKitSettings* settings = webkit_settings_new();
    if (software)
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // A diagnostic switch: the page's console lines on standard output.
    if (console && std::string(console) == "1")
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    // Our windows share one web process: a view made as related to another runs in its process.
    WebKitWebView* related = views_.empty() ? nullptr : views_.begin()->second->web;
    // The content manager and the settings are passed at construction. The first view gets
    // context_, and a later one takes the context of its relative.
    v->web = WEBKIT_WEB_VIEW(
        related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                               "user-content-manager", ucm, "settings", settings, nullptr)
                : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                               "user-content-manager", ucm, "settings", settings, nullptr));
    g_object_unref(settings);
    by_manager_[ucm] = v.get();
    // The view keeps the manager alive from here on, so the pointer stays usable as a key in
    // by_manager_ as long as the view exists.
    g_object_unref(ucm);
    GdkRGBA clear{0, 0, 0, 0};
    // The view paints an opaque background of its own by default, which would cover a see-through
    // window.
    if (c.transparent) webkit_web_view_set_background_color(v->web, &clear);
    g_signal_connect(v->web, "decide-policy", G_CALLBACK(&DesktopHost::on_policy), this);
    g_signal_connect(v->window, "configure-event", G_CALLBACK(&DesktopHost::on_configure), this);
    g_signal_connect(v->window, "window-state-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer p) -> gboolean {
                         // The raw View pointer holds because destroy_window() destroys the widget
                         // first, and its handlers with it, and frees the View afterwards.
                         auto* view = static_cast<View*>(p);
                         view->minimized = e->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
                         view->maximized = e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
                         return FALSE;
                     }),
                     v.get());
    g_signal_connect(v->window, "draw", G_CALLBACK(&DesktopHost::on_draw), v.get());
    // Carries its own copy of the label for the handler; GLib deletes it through the function
    // given with the connection when the handler goes.
    struct FocusTarget {
        App* app;
        std::string label;
    };
    g_signal_connect_data(
        v->window, "notify::is-active", G_CALLBACK(+[](GObject* w, GParamSpec*, gpointer p) {
            auto* t = static_cast<FocusTarget*>(p);
            bool active = gtk_window_is_active(GTK_WINDOW(w));
            t->app->emit_to(t->label, "window:focus-changed", active ? "true" : "false");
        }),
        new FocusTarget{&app_, c.label},
        +[](gpointer p, GClosure*) { delete static_cast<FocusTarget*>(p); }, GConnectFlags(0));
    // A close from the window manager goes the way of the page's close.
    struct CloseTarget {
        DesktopHost* host;
        std::string label;
    };
    g_signal_connect_data(
        v->window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
            auto* t = static_cast<CloseTarget*>(p);
            DesktopHost* host = t->host;
            // The posted call gets copies, so it does not depend on the CloseTarget, which is
            // freed together with the handler.
            std::string label = t->label;
            host->post_main([host, label] { host->close_requested(label); });
            // TRUE keeps GTK from destroying the window itself; whether it goes is decided in
            // close_requested().
            return TRUE;
        }),
        new CloseTarget{this, c.label},
        +[](gpointer p, GClosure*) { delete static_cast<CloseTarget*>(p); }, GConnectFlags(0));
    if (c.label == "main") attach_gtk_file_drop(app_, GTK_WIDGET(v->web), c.label);
    // The web view asks for 200 × 200 at least, which would stretch a 75 px strip; the
    // window's own limits are the ones that hold.
    gtk_widget_set_size_request(GTK_WIDGET(v->web), 1, 1);
    gtk_container_add(GTK_CONTAINER(v->window), GTK_WIDGET(v->web));
    gtk_widget_show(GTK_WIDGET(v->web));
    // Creates the GdkWindow now, so that native_handle() and set_dark() work on a window that has
    // not been shown yet.
    gtk_widget_realize(v->window);
    // A page that starts again has no close handler any more.
    g_signal_connect(v->web, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer p) {
                         if (e == WEBKIT_LOAD_STARTED) static_cast<View*>(p)->hold_close = false;
                     }),
                     v.get());
    // A page whose process ended leaves a blank window: it is told and loaded again, after a
    // wait when it ended again soon after its last load.
    g_signal_connect(
        v->web, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView* web, WebKitWebProcessTerminationReason why, gpointer p) {
            // An end that the program itself asked for is no crash and brings no reload.
            if (why == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
            auto* view = static_cast<View*>(p);
            const char* what = why == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                   ? "went over the memory limit"
                                   : "crashed";
            auto wait = view->reloads.ended(PageReloads::Clock::now());
            // At most one reload may wait for a view: an older timer is removed before a new one
            // can be set.
            if (view->reload_source) g_source_remove(view->reload_source);
            view->reload_source = 0;
            // Rounds the milliseconds up to whole seconds for the message: 1500 gives (1500 + 999)
            // / 1000 = 2, and 1 gives 1 instead of 0. A wait of 0 adds no text.
            std::string after =
                wait.count() ? " in " + std::to_string((wait.count() + 999) / 1000) + " s" : "";
            std::fprintf(stderr, "tavro-player: the page of window `%s` %s; loading it again%s\n",
                         view->label.c_str(), what, after.c_str());
            if (wait.count() == 0) {
                webkit_web_view_reload(web);
                return;
            }
            view->reload_source = g_timeout_add(
                guint(wait.count()),
                +[](gpointer data) -> gboolean {
                    auto* waiting = static_cast<View*>(data);
                    // Cleared because the timer ends with this call; destroy_window() would
                    // otherwise try to remove a source that is gone.
                    waiting->reload_source = 0;
                    webkit_web_view_reload(waiting->web);
                    return G_SOURCE_REMOVE;
                },
                view);
        }),
        v.get());
    std::string url = std::string(kOrigin) + c.url;
    webkit_web_view_load_uri(v->web, url.c_str());
    if (c.visible) gtk_widget_show_all(v->window);
    // Moving the unique_ptr leaves the View where it is, so the raw pointers given to the handlers
    // above stay right.
    views_[c.label] = std::move(v);
    return true;
}

void DesktopHost::close_requested(const std::string& label) {
    View* v = find(label);
    if (!v) return;
    if (v->hold_close) {
        // The window stays open after this; the page may close it itself with the window-destroy
        // operation, which ignores the hold.
        app_.emit_to(label, "window:close-requested", "null");
    } else {
        destroy_window(label);
    }
}

void DesktopHost::destroy_window(const std::string& label) {
    auto it = views_.find(label);
    if (it == views_.end()) return;
    // The map is keyed by manager, so the entry is searched for by its view. It goes first, so
    // that a late message finds no pointer to a freed View.
    for (auto m = by_manager_.begin(); m != by_manager_.end(); ++m) {
        if (m->second == it->second.get()) {
            by_manager_.erase(m);
            break;
        }
    }
    // The waiting timer holds the raw View pointer and would reload a view that no longer exists.
    if (it->second->reload_source) g_source_remove(it->second->reload_source);
    // The widget goes before the View is erased, because signals sent while it is destroyed may
    // still reach handlers that use the View.
    gtk_widget_destroy(it->second->window);
    views_.erase(it);
    // The process ends with its last window.
    if (views_.empty()) request_exit(0);
}

// Paints the colour before GTK draws the page over it; FALSE lets that drawing go on. Without a
// colour nothing is painted.
gboolean DesktopHost::on_draw(GtkWidget*, cairo_t* cr, gpointer view) {
    auto* v = static_cast<View*>(view);
    if (!v->background) return FALSE;
    const Rgba& c = *v->background;
    cairo_save(cr);
    cairo_set_source_rgba(cr, c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0);
    // SOURCE replaces the pixels together with their alpha. The default operator would blend a
    // half clear colour over what is already there, and each redraw could make it denser.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;
}

// Moves the window with the pointer, as a press on a title bar would.
void DesktopHost::start_dragging(View& v) {
    GdkDisplay* display = gtk_widget_get_display(v.window);
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    int x = 0, y = 0;
    // Gives the position on the screen, not in the window, as the move call below expects. The 1
    // in that call is the first mouse button.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(v.window), 1, x, y, gtk_get_current_event_time());
}

void DesktopHost::add_operations() {
    // Without a `label` that is a string, the operation acts on the window that called.
    auto label_of = [](const Json& body, const std::string& caller) {
        auto it = body.find("label");
        return it != body.end() && it->is_string() ? it->get<std::string>() : caller;
    };
    // Wraps an action with the work common to the window operations: it picks the label and
    // refuses when the caller or the target is not in the configuration. The action itself then
    // deals only with a known label, though its window need not be open.
    auto checked = [this, label_of](auto action) {
        return
            [this, label_of, action](App&, const Json& body, const std::string& caller) -> Reply {
                // A copy of its own, since the action may destroy the very view whose label
                // `caller` refers to.
                std::string label = label_of(body, caller);
                if (!app_.config().knows_window(caller) || !app_.config().knows_window(label)) {
                    return Reply::error("window label `" + label +
                                        "` is not part of the configuration");
                }
                return action(label, body);
            };
    };
    ops_.add("window-show", checked([this](const std::string& l, const Json&) {
                 // The result is dropped, here and in the operations that follow: for a configured
                 // window that is not open they do nothing and still reply null.
                 show(l);
                 return Reply::null();
             }));
    ops_.add("window-hide", checked([this](const std::string& l, const Json&) {
                 hide(l);
                 return Reply::null();
             }));
    ops_.add("window-focus", checked([this](const std::string& l, const Json&) {
                 set_focus(l);
                 return Reply::null();
             }));
    ops_.add("window-unminimize", checked([this](const std::string& l, const Json&) {
                 unminimize(l);
                 return Reply::null();
             }));
    ops_.add("window-minimize", checked([this](const std::string& l, const Json&) {
                 if (auto* v = find(l)) gtk_window_iconify(GTK_WINDOW(v->window));
                 return Reply::null();
             }));
    // A close is a request the page may hold; destroy always closes.
    ops_.add("window-close", checked([this](const std::string& l, const Json&) {
                 close_requested(l);
                 return Reply::null();
             }));
    ops_.add("window-destroy", checked([this](const std::string& l, const Json&) {
                 destroy_window(l);
                 return Reply::null();
             }));
    ops_.add("window-create", checked([this](const std::string& l, const Json& body) {
                 std::string error;
                 // On a refusal the optional is empty and error holds the text for the page, so no
                 // window has been started yet.
                 auto config = window_config_of(l, body, error);
                 if (!config) return Reply::error(error);
                 if (!create_window(*config))
                     return Reply::error("window `" + l + "` already exists");
                 return Reply::null();
             }));
    ops_.add("window-state", checked([this](const std::string& l, const Json&) {
                 auto s = state(l);
                 // A window that is not open is answered with null, not with an error, so a page
                 // can ask whether it is there.
                 if (!s) return Reply::null();
                 return Reply{true, window_state_json(*s).dump()};
             }));
    ops_.add("window-maximize", checked([this](const std::string& l, const Json&) {
                 if (auto* v = find(l)) {
                     gtk_window_maximize(GTK_WINDOW(v->window));
                     // Set right away, so that window-is-maximized agrees at once; the
                     // window-state-event corrects it if the window manager decides otherwise.
                     v->maximized = true;
                 }
                 return Reply::null();
             }));
    ops_.add("window-unmaximize", checked([this](const std::string& l, const Json&) {
                 if (auto* v = find(l)) {
                     gtk_window_unmaximize(GTK_WINDOW(v->window));
                     v->maximized = false;
                 }
                 return Reply::null();
             }));
    ops_.add("window-is-maximized", checked([this](const std::string& l, const Json&) {
                 auto* v = find(l);
                 // The && binds more tightly than the ?:, so a window that is not open answers
                 // false.
                 return Reply{true, v && v->maximized ? "true" : "false"};
             }));
    ops_.add("window-set-always-on-top", checked([this](const std::string& l, const Json& body) {
                 auto it = body.find("alwaysOnTop");
                 // The type is tested first, so get<bool>() below is reached only for a real
                 // boolean.
                 if (it == body.end() || !it->is_boolean())
                     return Reply::error("alwaysOnTop must be true or false");
                 set_topmost(l, it->get<bool>());
                 return Reply::null();
             }));
    ops_.add("window-set-background-color", checked([this](const std::string& l, const Json& body) {
                 auto it = body.find("color");
                 // A missing colour and one that rgba_of() does not accept both end in the same
                 // error, and the earlier colour stays.
                 auto color = it == body.end() ? std::nullopt : rgba_of(*it);
                 if (!color) return Reply::error("color must be [r, g, b, a] with parts 0..255");
                 if (auto* v = find(l)) {
                     v->background = color;
                     // The colour appears only when on_draw() runs again, so a redraw is asked
                     // for.
                     gtk_widget_queue_draw(v->window);
                 }
                 return Reply::null();
             }));
    // Window effects and shadows are the compositor's on Linux: kept, not drawn.
    ops_.add("window-set-effects", checked([this](const std::string& l, const Json& body) {
                 std::string error;
                 // The request is read in full before the view is touched, so a bad one leaves the
                 // earlier effects in place.
                 auto r = effects_request_of(body, error);
                 if (!r) return Reply::error(error);
                 if (auto* v = find(l)) {
                     v->effects = std::move(r->effects);
                     v->effect_color = r->color;
                 }
                 return Reply::null();
             }));
    ops_.add("window-clear-effects", checked([this](const std::string& l, const Json&) {
                 if (auto* v = find(l)) {
                     v->effects.clear();
                     v->effect_color.reset();
                 }
                 return Reply::null();
             }));
    ops_.add("window-set-shadow", checked([this](const std::string& l, const Json& body) {
                 auto it = body.find("shadow");
                 if (it == body.end() || !it->is_boolean())
                     return Reply::error("shadow must be true or false");
                 if (auto* v = find(l)) v->shadow = it->get<bool>();
                 return Reply::null();
             }));
    ops_.add("window-start-dragging", checked([this](const std::string& l, const Json&) {
                 if (auto* v = find(l)) start_dragging(*v);
                 return Reply::null();
             }));
    add_event_emit_operation(ops_);
    add_window_geometry_operations(ops_, *this);
    add_dialog_operations(ops_, [this](const DialogRequest& r, const std::string& caller) {
        // The dialog belongs to the window whose page asked for it; if that window is gone, the
        // dialog opens without a parent.
        View* v = find(caller);
        return run_file_dialog(v ? GTK_WINDOW(v->window) : nullptr, r);
    });
    std::shared_ptr<ShortcutBackend> keys;
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display)) {
        auto x11 = std::make_shared<X11ShortcutBackend>(GDK_DISPLAY_XDISPLAY(display));
        shortcuts_ = make_global_shortcuts(app_, x11);
        // The two need each other: the shortcuts are built on the backend, and the backend is then
        // given the shortcuts.
        x11->attach(shortcuts_);
        keys = x11;
    } else {
        keys = std::make_shared<NoShortcutBackend>();
        shortcuts_ = make_global_shortcuts(app_, keys);
    }
    shortcut_backend_ = keys;
    // Comes after both branches, as shortcuts_ must be set by then.
    add_shortcut_operations(ops_, shortcuts_);
    add_app_operations(ops_);
    ops_.add("opener-open-url", [](App& a, const Json& body, const std::string& caller) {
        // Opening a link names no target window, so only the caller is tested and checked() is not
        // used.
        if (!a.config().knows_window(caller))
            return Reply::error("window label `" + caller + "` is not part of the configuration");
        auto services = a.state().try_get<PlatformServices>();
        // Without a launcher the call does nothing and still replies null; a missing `url` is
        // passed on as an empty text.
        if (services && services->launcher) open_url(*services->launcher, body.value("url", ""));
        return Reply::null();
    });
}

// Prepares everything that the pages depend on, opens the windows and runs the loop. The context
// comes before the views, and the operations and services before any page can call them.
int DesktopHost::run(const std::function<void()>& setup, SoftwareDrawing& software) {
    init_context();
    software.webkit_started();
    add_operations();
    auto services = std::make_shared<PlatformServices>();
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display)) {
        auto backend = std::make_shared<X11GuardBackend>(
            display, [this](std::function<void()> fn) { post_main(std::move(fn)); });
        services->guard = std::make_shared<TopmostGuard>(backend);
        // The guard is built on the backend and attached to it afterwards, the same pairing as
        // with the shortcuts.
        backend->attach(services->guard);
        // Runs on the main thread, like every synchronous command.
        services->foreground = [display] {
            Display* x = GDK_DISPLAY_XDISPLAY(display);
            // The window may vanish while it is being asked about, and outside such a trap GDK
            // ends the process on an X error. The push must be matched by the pop below.
            gdk_x11_display_error_trap_push(display);
            ForegroundWindow w = x11_foreground_window(
                x, [display](Window id) { return gdk_x11_window_lookup_for_display(display, id); });
            // A window that vanished half-way through answers nothing reliable.
            if (gdk_x11_display_error_trap_pop(display) != 0) w = ForegroundWindow{};
            return w;
        };
    } else {
        services->guard =
            std::make_shared<TopmostGuard>(std::make_shared<DesktopGuardBackend>(app_));
    }
    services->launcher = std::make_shared<SpawnLauncher>();
    services->install_mini_boundary = [this](const std::string& l) {
        if (l == "main") bounded_main_ = true;
    };
    // The services are registered before the windows open, so that an operation such as
    // opener-open-url finds them from the first call on.
    app_.state().manage(services);
    // Threads of the web engine may leave the stop signals unblocked; a handler catches
    // them wherever they land, and the loop ends cleanly with 0.
    for (int sig : {SIGINT, SIGTERM}) {
        // GLib runs the handler from the main loop and not inside the signal, so it may call
        // ordinary code. SOURCE_CONTINUE keeps it in place for a second signal.
        g_unix_signal_add(
            sig,
            [](gpointer self) -> gboolean {
                static_cast<DesktopHost*>(self)->request_exit(0);
                return G_SOURCE_CONTINUE;
            },
            this);
    }
    for (const auto& w : app_.config().windows) create_window(w);
    // The configured windows exist by the time setup runs. It is borrowed by reference, which
    // holds because run() does not return before the loop has ended.
    post_main([&setup] { setup(); });
    gtk_main();
    return exit_code_;
}

}  // namespace

// Starts GTK and hands over to DesktopHost, returning its exit code, or 1 when no display can be
// opened. Software drawing is prepared before GTK starts and told of each stage after it.
int run_desktop_host(App& app, HostHandlers handlers, const std::function<void()>& setup) {
    auto software = SoftwareDrawing::prepare(x11_display_wanted(), has_render_device());
    const bool opened = gtk_init_check(nullptr, nullptr);
    software.gtk_started();
    if (!opened) {
        std::fprintf(stderr, "tavro-player: cannot open the display\n");
        return 1;
    }
    // On another display WebKit keeps its EGL.
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) software.webkit_started();
    // Set before run() creates the first window, so that all of them carry the class and the icon.
    set_window_class(app.config().identifier.c_str());
    set_default_window_icon(app.config().default_icon);
    static DesktopHost* host =
        new DesktopHost(app, std::move(handlers));  // lives until the process ends
    // The backend is in place before run(), so that events sent while the windows are being
    // created have somewhere to go.
    app.set_backend(host);
    return host->run(setup, software);
}

}  // namespace tavro
