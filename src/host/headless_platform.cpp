#include "host/headless_platform.h"

#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string_view>

#include "host/app_operations.h"
#include "host/dialog_operations.h"
#include "host/event_emit_operation.h"
#include "host/file_drop.h"
#include "host/headless_host.h"
#include "host/invocation.h"
#include "host/shortcut_operations.h"
#include "host/window_geometry_operations.h"
#include "host/window_look_operations.h"
#include "platform/dialog_request.h"
#include "platform/services.h"

namespace tavro {

namespace {

// The guard's window system: subscriptions as flags, raises counted per handle.
class FakeGuardBackend : public GuardBackend {
  public:
    // Subscribing cannot fail here. A kind subscribed twice is held once, so a single unsubscribe
    // ends it.
    bool subscribe(GuardEvent kind) override {
        std::lock_guard lock(mutex_);
        active_.insert(kind);
        return true;
    }
    void unsubscribe(GuardEvent kind) override {
        std::lock_guard lock(mutex_);
        active_.erase(kind);
    }
    // Every handle counts as existing, so a test may make up any number for a window.
    bool exists(WindowHandle) override { return true; }
    WindowHandle root_of(WindowHandle) override { return 0; }
    // None until set_class has named a class for this handle, which guard-event does when its body
    // carries one.
    std::optional<std::string> window_class(WindowHandle w) override {
        std::lock_guard lock(mutex_);
        auto it = classes_.find(w);
        if (it == classes_.end()) return std::nullopt;
        return it->second;
    }
    // Nothing is really raised: the call is only counted, and the first one for a handle starts
    // from the zero that the map creates.
    void reassert(WindowHandle w) override {
        std::lock_guard lock(mutex_);
        ++raises_[w];
    }
    void set_class(WindowHandle w, std::string c) {
        std::lock_guard lock(mutex_);
        classes_[w] = std::move(c);
    }
    // JSON object keys must be text, so handles are written as decimal strings: two raises of
    // handle 7 come out as {"7": 2}. Hooks is the number of event kinds subscribed at this moment.
    Json state() {
        std::lock_guard lock(mutex_);
        Json raises = Json::object();
        for (auto& [w, n] : raises_) raises[std::to_string(w)] = n;
        return {{"hooks", active_.size()}, {"raises", raises}};
    }

  private:
    std::mutex mutex_;
    std::set<GuardEvent> active_;
    std::map<WindowHandle, std::string> classes_;
    std::map<WindowHandle, int> raises_;
};

// Grabs succeed unless a test marked the combination as held by another program; they are
// kept in their one spelling, so tests see what is held.
class FakeShortcutBackend : public ShortcutBackend {
  public:
    bool grab(const Accelerator& a) override {
        std::lock_guard lock(mutex_);
        // Tested before the insert, so a refused grab leaves the held set as it was. Grabbing a
        // combination already held succeeds again without a second entry.
        if (taken_.count(accelerator_text(a))) return false;
        grabbed_.insert(accelerator_text(a));
        return true;
    }
    // Another program holds this key combination from now on.
    void take(const Accelerator& a) {
        std::lock_guard lock(mutex_);
        // A grab made earlier stays in place; only later calls of grab are refused. Nothing takes
        // the mark away again.
        taken_.insert(accelerator_text(a));
    }
    void ungrab(const Accelerator& a) override {
        std::lock_guard lock(mutex_);
        grabbed_.erase(accelerator_text(a));
    }
    Json grabbed() {
        std::lock_guard lock(mutex_);
        return Json(std::vector<std::string>(grabbed_.begin(), grabbed_.end()));
    }

  private:
    std::mutex mutex_;
    std::set<std::string> grabbed_;
    std::set<std::string> taken_;
};

// The user's answers to the next dialogs, set by tests; none left means cancelled.
struct FakeDialogs {
    std::mutex mutex;
    // The front entry answers the next dialog. Each entry is the full list of paths chosen in one
    // dialog, and an empty list means that it was cancelled.
    std::deque<std::vector<std::string>> answers;
    // One entry per dialog asked for, oldest first; reading the list does not clear it.
    Json calls = Json::array();
};

// The pretended desktop, shared by the foreground and mini-boundary services and by the operations
// that set it up; the mutex guards all of its fields.
struct FakeScreen {
    std::mutex mutex;
    ForegroundWindow foreground;
    // The area windows are clamped to, until window-move brings another one.
    Rect work{0, 0, 1920, 1040};
    // Labels of the windows that asked for the mini-boundary; a label stays in once added.
    std::set<std::string> bounded;
};

// Reads [left, top, right, bottom]. A missing key, another length or an entry that is no integer,
// such as 10.5, gives none. The order of the edges is not checked, so [5, 0, 5, 9] passes and
// callers that need a real area must test its size.
std::optional<Rect> rect_of(const Json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_array() || it->size() != 4) return std::nullopt;
    for (const auto& v : *it) {
        if (!v.is_number_integer()) return std::nullopt;
    }
    return Rect{(*it)[0].get<int>(), (*it)[1].get<int>(), (*it)[2].get<int>(), (*it)[3].get<int>()};
}

// The same order that rect_of reads, so a test can send an answer back as input.
Json rect_json(const Rect& r) {
    return Json::array({r.left, r.top, r.right, r.bottom});
}

// A value of another type counts as missing: the text "true" gives the fallback and does not
// throw.
bool flag(const Json& body, const char* key, bool fallback = false) {
    auto it = body.find(key);
    return it != body.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Missing, of another type and empty all give the empty string, so callers cannot tell these
// apart.
std::string text(const Json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Set by the test harnesses: started programs are only recorded and no file manager is
// asked, so no test opens a window on the desktop it runs in.
bool fake_opener_requested() {
    const char* v = std::getenv("TAVRO_FAKE_OPENER");
    // Only the exact text 1 counts; true or yes leaves the real launcher in use.
    return v && std::string_view(v) == "1";
}

}  // namespace

// Handlers and windows are captured by reference below. That holds because the operations table is
// a member of the same host, declared after both, and so is destroyed before them.
void install_headless_platform(App& app, HeadlessHost& host) {
    auto guard_backend = std::make_shared<FakeGuardBackend>();
    auto screen = std::make_shared<FakeScreen>();
    auto services = std::make_shared<PlatformServices>();
    services->guard = std::make_shared<TopmostGuard>(guard_backend);
    // A page in a browser opens links and folders on the user's desktop, as the desktop
    // host does.
    std::shared_ptr<RecordingLauncher> recorder;
    // The recorder stays null with the real launcher, and this later decides whether opener-calls
    // is registered at all.
    if (fake_opener_requested()) {
        recorder = std::make_shared<RecordingLauncher>();
        services->launcher = recorder;
        services->show_items = [](const std::string&) { return false; };
    } else {
        services->launcher = std::make_shared<SpawnLauncher>();
    }
    services->foreground = [screen] {
        std::lock_guard lock(screen->mutex);
        return screen->foreground;
    };
    services->install_mini_boundary = [screen](const std::string& label) {
        std::lock_guard lock(screen->mutex);
        screen->bounded.insert(label);
    };
    // The operations below keep this same object, so a later change to it, as by
    // material-capabilities-set, shows to whoever fetches the services from the app.
    app.state().manage(services);
    auto shortcut_backend = std::make_shared<FakeShortcutBackend>();
    auto shortcuts = make_global_shortcuts(app, shortcut_backend);
    auto dialogs = std::make_shared<FakeDialogs>();

    auto& ops = host.operations();
    const HostHandlers& handlers = host.handlers();
    // The tray as the system would drive it: a click with button and state, or a menu item.
    ops.add("tray-click", [&handlers](App& a, const Json& body, const std::string&) {
        // Missing or unknown words keep the defaults: {} is a left click with the button up, and
        // {"kind": "double", "button": "right"} is a right double click.
        TrayEvent e;
        std::string kind = text(body, "kind"), button = text(body, "button"),
                    state = text(body, "state");
        if (kind == "double") e.kind = TrayEventKind::double_click;
        if (kind == "enter") e.kind = TrayEventKind::enter;
        if (kind == "move") e.kind = TrayEventKind::move;
        if (kind == "leave") e.kind = TrayEventKind::leave;
        if (button == "right") e.button = MouseButton::right;
        if (button == "middle") e.button = MouseButton::middle;
        if (state == "down") e.state = ButtonState::down;
        handlers.tray_icon_event(a, e);
        return Reply::null();
    });
    ops.add("tray-menu", [&handlers](App& a, const Json& body, const std::string&) {
        handlers.tray_menu_event(a, text(body, "id"));
        return Reply::null();
    });
    ops.add("tray-state", [services](App&, const Json&, const std::string&) {
        // The tray is looked up at each call, since it may be set after this registration; while
        // there is none, the name is empty. The two menu items are fixed texts.
        Json j = {{"busName", services->tray ? services->tray->bus_name() : std::string()},
                  {"items", Json::array({Json{{"id", "show"}, {"text", "显示主界面"}},
                                         Json{{"id", "quit"}, {"text", "退出"}}})}};
        return Reply{true, j.dump()};
    });
    // The foreground window that get_foreground_fullscreen_state inspects.
    ops.add("foreground-set", [screen](App&, const Json& body, const std::string&) {
        ForegroundWindow w;
        // Each call describes the window anew, and nothing carries over from the call before. Only
        // exists and visible default to true, so a body need name just what differs.
        w.exists = flag(body, "exists", true);
        w.visible = flag(body, "visible", true);
        w.minimized = flag(body, "minimized");
        w.own_process = flag(body, "ownProcess");
        w.desktop_or_dock = flag(body, "desktopOrDock");
        if (body.contains("class") && body["class"].is_string())
            w.window_class = body["class"].get<std::string>();
        w.rect = rect_of(body, "rect");
        w.monitor = rect_of(body, "monitor");
        std::lock_guard lock(screen->mutex);
        screen->foreground = w;
        return Reply::null();
    });
    // A user's drag of a window to rect; the mini-boundary clamps the main window.
    VirtualWindows& windows = host.virtual_windows();
    ops.add("window-move", [screen, &windows](App& a, const Json& body, const std::string& caller) {
        std::string label = text(body, "label");
        if (label.empty()) label = caller;
        if (!a.config().knows_window(label)) {
            return Reply::error("window label `" + label + "` is not part of the configuration");
        }
        auto r = rect_of(body, "rect");
        if (!r) return Reply::error("rect must be [left, top, right, bottom]");
        Rect placed = *r;
        {
            std::lock_guard lock(screen->mutex);
            // The new work area stays for later moves too, and is taken over even when this window
            // is not bounded.
            if (auto work = rect_of(body, "work")) screen->work = *work;
            // Clamping needs both: the label registered through install_mini_boundary, and the
            // boundary switched on at the time of the move.
            if (screen->bounded.count(label) && mini_boundary_enabled()) {
                placed = clamp_to_work_area(*r, screen->work);
            }
        }
        // Outside the lock: the window's moved event goes out from here.
        if (placed.width() > 0 && placed.height() > 0) windows.move_to(label, placed);
        // Answers the place after clamping. A rect without area moves nothing but is still echoed,
        // as with [10, 10, 10, 50] for an unbounded window.
        return Reply{true, rect_json(placed).dump()};
    });
    ops.add("guard-event", [services, guard_backend](App&, const Json& body, const std::string&) {
        std::string kind = text(body, "kind");
        // Any other kind, a missing one included, counts as a foreground change.
        GuardEvent e = kind == "focus"  ? GuardEvent::focus
                       : kind == "menu" ? GuardEvent::menu_start
                                        : GuardEvent::foreground;
        WindowHandle w = body.value("window", WindowHandle(0));
        if (body.contains("class") && body["class"].is_string())
            guard_backend->set_class(w, body["class"]);
        // The class is set above, before the event is posted, so the guard already finds it when
        // it asks for this window's class.
        services->guard->post_event(e, w);
        services->guard->flush();
        return Reply::null();
    });
    ops.add("guard-state", [services, guard_backend](App&, const Json&, const std::string&) {
        // Flushed first, so that the raises and the target read below take in the events posted
        // before.
        services->guard->flush();
        Json j = guard_backend->state();
        j["target"] = services->guard->target();
        return Reply{true, j.dump()};
    });
    ops.add("opener-open-url", [services](App& a, const Json& body, const std::string& caller) {
        // The calling window is checked before the launcher is reached, so an unknown label opens
        // nothing.
        if (!a.config().knows_window(caller)) {
            return Reply::error("window label `" + caller + "` is not part of the configuration");
        }
        open_url(*services->launcher, text(body, "url"));
        return Reply::null();
    });
    if (recorder) {
        ops.add("opener-calls", [recorder](App&, const Json&, const std::string&) {
            Json j = recorder->calls();
            return Reply{true, j.dump()};
        });
    }
    add_event_emit_operation(ops);
    add_shortcut_operations(ops, shortcuts);
    add_app_operations(ops);
    // The answer of get_window_material_capabilities, as a Windows system would give it.
    ops.add("material-capabilities-set", [services](App&, const Json& body, const std::string&) {
        // Starts from a fresh value, so a flag left out becomes false even if an earlier call had
        // set it.
        WindowMaterialCapabilities c;
        c.is_windows = flag(body, "isWindows");
        c.supports_acrylic = flag(body, "supportsAcrylic");
        c.supports_mica = flag(body, "supportsMica");
        c.supports_blur = flag(body, "supportsBlur");
        // Unlike the flags, this one and the build number keep the struct's own default when
        // missing or of the wrong type. A negative build number is passed over as well.
        auto t = body.find("systemTransparencyEnabled");
        if (t != body.end() && t->is_boolean()) c.system_transparency_enabled = t->get<bool>();
        auto b = body.find("windowsBuildNumber");
        if (b != body.end() && b->is_number_unsigned()) {
            c.windows_build_number = b->get<std::uint32_t>();
        }
        std::lock_guard lock(services->material_mutex);
        services->material_capabilities = c;
        return Reply::null();
    });
    add_file_drag_test_operation(ops);
    add_window_look_operations(ops, host.virtual_windows());
    send_focus_changes(app, host.virtual_windows());
    add_window_geometry_operations(ops, host.virtual_windows());
    add_monitors_fake(ops, host.virtual_windows());
    send_geometry_changes(app, host.virtual_windows());
    // The user pressing a grabbed key combination: true when it reached a registration.
    ops.add("shortcut-press", [shortcuts](App&, const Json& body, const std::string&) {
        auto a = parse_accelerator(text(body, "shortcut"));
        if (!a) return Reply::error("invalid shortcut `" + text(body, "shortcut") + "`");
        // Only the press decides the answer; the release follows at once, so each call is one
        // complete stroke.
        bool delivered = shortcuts->key_event(*a, KeyState::pressed);
        shortcuts->key_event(*a, KeyState::released);
        return Reply{true, delivered ? "true" : "false"};
    });
    ops.add("shortcut-grabs", [shortcut_backend](App&, const Json&, const std::string&) {
        return Reply{true, shortcut_backend->grabbed().dump()};
    });
    ops.add("shortcut-take", [shortcut_backend](App&, const Json& body, const std::string&) {
        auto a = parse_accelerator(text(body, "shortcut"));
        if (!a) return Reply::error("invalid shortcut `" + text(body, "shortcut") + "`");
        shortcut_backend->take(*a);
        return Reply::null();
    });
    ops.add("dialog-script", [dialogs](App&, const Json& body, const std::string&) {
        auto it = body.find("answer");
        // Null or no answer leaves this empty, which means cancelled, as an empty array does. A
        // text is one path, and ["/a", "/b"] is a single answer with two paths.
        std::vector<std::string> chosen;
        if (it != body.end() && it->is_string()) {
            chosen.push_back(it->get<std::string>());
        } else if (it != body.end() && it->is_array()) {
            for (const auto& p : *it) {
                // Returns before anything is queued, so a bad entry leaves the earlier answers
                // untouched.
                if (!p.is_string()) return Reply::error("answer must be null, a path or paths");
                chosen.push_back(p.get<std::string>());
            }
        } else if (it != body.end() && !it->is_null()) {
            return Reply::error("answer must be null, a path or paths");
        }
        std::lock_guard lock(dialogs->mutex);
        dialogs->answers.push_back(std::move(chosen));
        return Reply::null();
    });
    ops.add("dialog-calls", [dialogs](App&, const Json&, const std::string&) {
        std::lock_guard lock(dialogs->mutex);
        return Reply{true, dialogs->calls.dump()};
    });
    add_dialog_operations(ops, [dialogs](const DialogRequest& r, const std::string& caller) {
        // One lock covers recording the call and taking its answer, so two dialogs at once cannot
        // get the same answer. With two answers scripted, a third dialog is still recorded and
        // returns an empty list.
        std::lock_guard lock(dialogs->mutex);
        Json call = dialog_request_json(r);
        call["window"] = caller;
        dialogs->calls.push_back(call);
        std::vector<std::string> chosen;
        if (!dialogs->answers.empty()) {
            chosen = std::move(dialogs->answers.front());
            dialogs->answers.pop_front();
        }
        return chosen;
    });
    ops.add("window-handle", [](App& a, const Json& body, const std::string& caller) {
        std::string label = text(body, "label");
        if (label.empty()) label = caller;
        auto h = a.windows().native_handle(label);
        // The number's decimal text is already valid JSON. A window without a native handle
        // answers null, not an error.
        return h ? Reply{true, std::to_string(*h)} : Reply::null();
    });
}

}  // namespace tavro
