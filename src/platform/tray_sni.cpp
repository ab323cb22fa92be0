/*
 * Publishes a tray icon and its flat menu as two objects on the session bus and answers the host's
 * calls from a thread with its own GLib context. The constructor waits until that thread has
 * either finished the export or given up, so the bus name can be read without a lock afterwards.
 * On the bus, menu ids are list positions counted from 1, with 0 for the root, and a click is
 * mapped back to the item's own string id. Callbacks run on the tray thread, so they must not
 * destroy the tray, whose destructor joins that thread.
 */
#include <unistd.h>

#include <future>
#include <thread>

#include "platform/tray.h"
#include "support/gio/gio.h"

namespace tavro {

namespace {

// GDBus checks incoming calls and property reads against this description, so a name handled in
// item_get or item_call is reachable only when it is declared here, with the same type.
const char* kItemXml = R"xml(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewIcon"/><signal name="NewStatus"><arg type="s"/></signal>
 </interface>
</node>)xml";

// The argument types here must agree with the format strings in menu_call, because GVariant
// unpacks by exact type and does not convert.
const char* kMenuXml = R"xml(<node>
 <interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
   <arg type="i" name="parentId" direction="in"/><arg type="i" name="recursionDepth" direction="in"/>
   <arg type="as" name="propertyNames" direction="in"/>
   <arg type="u" name="revision" direction="out"/><arg type="(ia{sv}av)" name="layout" direction="out"/>
  </method>
  <method name="GetGroupProperties">
   <arg type="ai" name="ids" direction="in"/><arg type="as" name="propertyNames" direction="in"/>
   <arg type="a(ia{sv})" name="properties" direction="out"/>
  </method>
  <method name="GetProperty">
   <arg type="i" name="id" direction="in"/><arg type="s" name="name" direction="in"/>
   <arg type="v" name="value" direction="out"/>
  </method>
  <method name="Event">
   <arg type="i" name="id" direction="in"/><arg type="s" name="eventId" direction="in"/>
   <arg type="v" name="data" direction="in"/><arg type="u" name="timestamp" direction="in"/>
  </method>
  <method name="EventGroup">
   <arg type="a(isvu)" name="events" direction="in"/><arg type="ai" name="idErrors" direction="out"/>
  </method>
  <method name="AboutToShow">
   <arg type="i" name="id" direction="in"/><arg type="b" name="needUpdate" direction="out"/>
  </method>
  <method name="AboutToShowGroup">
   <arg type="ai" name="ids" direction="in"/>
   <arg type="ai" name="updatesNeeded" direction="out"/><arg type="ai" name="idErrors" direction="out"/>
  </method>
  <signal name="LayoutUpdated"><arg type="u"/><arg type="i"/></signal>
 </interface>
</node>)xml";

// The id, items, icon and callbacks are set before the thread starts and stay unchanged, which is
// why the handlers read them without a lock.
class SniTray : public Tray {
  public:
    SniTray(std::string id, std::vector<TrayMenuItem> items, TrayIcon icon, TrayCallbacks cb)
        : id_(std::move(id)), items_(std::move(items)), icon_(std::move(icon)), cb_(std::move(cb)) {
        std::promise<void> ready;
        auto started = ready.get_future();
        // Started in the constructor body, once the members are built, because run() uses them
        // straight away. The promise lives in this stack frame, which the wait holds open until
        // the thread has signalled.
        thread_ = std::thread([this, &ready] { run(ready); });
        started.wait();
    }
    // loop_ is set only after a successful export; otherwise run() ends by itself and just the
    // join is left. The join must come before the members are destroyed, since the handlers reach
    // this object through a raw pointer.
    ~SniTray() override {
        if (loop_) g_main_loop_quit(loop_.get());
        if (thread_.joinable()) thread_.join();
    }
    std::string bus_name() const override { return bus_name_; }

  private:
    // The context becomes the thread default before anything is registered, because GDBus delivers
    // an object's calls to the context that was the default at registration. Without that, the
    // calls would not reach this loop. Both the failing and the working path signal ready once; a
    // path that missed it would leave the constructor waiting for good.
    void run(std::promise<void>& ready) {
        context_.reset(g_main_context_new());
        g_main_context_push_thread_default(context_.get());
        gio::Error err;
        connection_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, err.out()));
        if (!connection_ || !export_objects()) {
            g_main_context_pop_thread_default(context_.get());
            ready.set_value();
            return;
        }
        loop_.reset(g_main_loop_new(context_.get(), FALSE));
        ready.set_value();
        g_main_loop_run(loop_.get());
        g_main_context_pop_thread_default(context_.get());
    }

    // Both objects are registered before the name is requested, so a host that learns the name can
    // already call them. A false return leaves bus_name_ empty, while the outcome of the call to
    // the tray host is not waited for and does not count.
    bool export_objects() {
        gio::Error e1, e2;
        item_info_.reset(g_dbus_node_info_new_for_xml(kItemXml, e1.out()));
        menu_info_.reset(g_dbus_node_info_new_for_xml(kMenuXml, e2.out()));
        if (!item_info_ || !menu_info_) return false;
        static const GDBusInterfaceVTable item_vtable = {
            &SniTray::item_call, &SniTray::item_get, nullptr, {}};
        static const GDBusInterfaceVTable menu_vtable = {
            &SniTray::menu_call, &SniTray::menu_get, nullptr, {}};
        if (!g_dbus_connection_register_object(connection_.get(), "/StatusNotifierItem",
                                               item_info_->interfaces[0], &item_vtable, this,
                                               nullptr, nullptr) ||
            !g_dbus_connection_register_object(connection_.get(), "/MenuBar",
                                               menu_info_->interfaces[0], &menu_vtable, this,
                                               nullptr, nullptr)) {
            return false;
        }
        // The process id keeps the names of separate processes apart: process 4242 asks for
        // org.kde.StatusNotifierItem-4242-1. The ending is fixed, so the scheme allows for one
        // tray per process.
        std::string name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
        gio::Error err;
        GVariant* r = g_dbus_connection_call_sync(
            connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name.c_str(), 4u),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, err.out());
        if (!r) return false;
        g_variant_unref(r);
        bus_name_ = name;
        // Tell the tray host, when there is one; none is fine.
        g_dbus_connection_call(connection_.get(), "org.kde.StatusNotifierWatcher",
                               "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                               "RegisterStatusNotifierItem", g_variant_new("(s)", name.c_str()),
                               nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr,
                               nullptr);
        return true;
    }

    // Without pixels the array is empty and the host has only IconName to go by. Otherwise it
    // holds one entry; a 22 by 22 icon carries 22*22*4 = 1936 bytes. The bytes are copied into the
    // variant, so icon_ can serve further reads.
    GVariant* pixmaps() const {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
        if (!icon_.argb.empty()) {
            GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon_.argb.data(),
                                                        icon_.argb.size(), 1);
            g_variant_builder_add(&b, "(ii@ay)", icon_.width, icon_.height, bytes);
        }
        return g_variant_builder_end(&b);
    }

    static GVariant* item_get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar* prop, GError**, gpointer self_ptr) {
        auto* self = static_cast<SniTray*>(self_ptr);
        std::string p = prop;
        if (p == "Category") return g_variant_new_string("ApplicationStatus");
        if (p == "Id") return g_variant_new_string(self->id_.c_str());
        if (p == "Title") return g_variant_new_string("Tavro Player");
        if (p == "Status") return g_variant_new_string("Active");
        if (p == "WindowId") return g_variant_new_int32(0);
        if (p == "IconName") return g_variant_new_string(self->icon_.name.c_str());
        if (p == "IconPixmap") return self->pixmaps();
        if (p == "ToolTip") {
            // Even an empty tooltip must have the full declared shape. The pixmap array names its
            // element type because there is no element to infer it from.
            return g_variant_new("(s@a(iiay)ss)", "",
                                 g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0), "", "");
        }
        if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
        if (p == "Menu") return g_variant_new_object_path("/MenuBar");
        return nullptr;
    }

    // Methods that do nothing here still get an empty reply, so the caller does not wait for a
    // timeout. Activate replies only after its callback returns, so that callback should be quick.
    static void item_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant*, GDBusMethodInvocation* inv,
                          gpointer self_ptr) {
        auto* self = static_cast<SniTray*>(self_ptr);
        std::string m = method;
        if (m == "Activate" && self->cb_.activate) self->cb_.activate();
        // ContextMenu: the host shows the D-Bus menu itself; the other buttons do nothing.
        g_dbus_method_invocation_return_value(inv, nullptr);
    }

    // With three items, id 3 reads items_[2], and id 4 gives an empty dictionary rather than an
    // error. The root is marked as a submenu so that the host looks for children. The result is a
    // floating reference, which the caller must hand to a container or sink.
    GVariant* item_properties(int id) const {
        GVariantBuilder p;
        g_variant_builder_init(&p, G_VARIANT_TYPE("a{sv}"));
        if (id == 0) {
            g_variant_builder_add(&p, "{sv}", "children-display", g_variant_new_string("submenu"));
        } else if (id > 0 && size_t(id) <= items_.size()) {
            g_variant_builder_add(&p, "{sv}", "label",
                                  g_variant_new_string(items_[id - 1].text.c_str()));
            g_variant_builder_add(&p, "{sv}", "enabled", g_variant_new_boolean(TRUE));
            g_variant_builder_add(&p, "{sv}", "visible", g_variant_new_boolean(TRUE));
        }
        return g_variant_builder_end(&p);
    }

    // The menu is one level deep: only the root expands, and its children are built with depth 0,
    // which ends the recursion. A depth of -1, meaning no limit, is nonzero and so expands the
    // root. With two items, layout(0, -1) holds ids 1 and 2, while layout(2, -1) has no children.
    GVariant* layout(int id, int depth) const {
        GVariantBuilder children;
        g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
        if (id == 0 && depth != 0) {
            for (size_t i = 0; i < items_.size(); ++i) {
                g_variant_builder_add(&children, "v", layout(int(i + 1), 0));
            }
        }
        // Passing the builder's address lets g_variant_new finish and consume it, so there is no
        // separate end call.
        return g_variant_new("(i@a{sv}av)", id, item_properties(id), &children);
    }

    // The id comes from the bus, so its range is checked before it is used as an index. The root,
    // unknown ids and events other than a click are ignored.
    void menu_event(int id, const std::string& event) {
        if (event == "clicked" && id > 0 && size_t(id) <= items_.size() && cb_.menu) {
            cb_.menu(items_[id - 1].id);
        }
    }

    static GVariant* menu_get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar* prop, GError**, gpointer) {
        std::string p = prop;
        if (p == "Version") return g_variant_new_uint32(3);
        if (p == "TextDirection") return g_variant_new_string("ltr");
        if (p == "Status") return g_variant_new_string("normal");
        if (p == "IconThemePath") return g_variant_new_strv(nullptr, 0);
        return nullptr;
    }

    // Each branch must answer inv exactly once, since an answer uses up the invocation and a
    // missing one leaves the host waiting. That is why a failed property lookup returns right
    // after sending its error.
    static void menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant* params, GDBusMethodInvocation* inv,
                          gpointer self_ptr) {
        auto* self = static_cast<SniTray*>(self_ptr);
        std::string m = method;
        if (m == "GetLayout") {
            gint32 parent = 0, depth = -1;
            // The null skips the requested property names, so the reply carries each item's whole
            // set. The revision sent back can stay at 1 because the items do not change after
            // construction.
            g_variant_get(params, "(ii^a&s)", &parent, &depth, nullptr);
            g_dbus_method_invocation_return_value(
                inv, g_variant_new("(u@(ia{sv}av))", 1u, self->layout(parent, depth)));
        } else if (m == "GetGroupProperties") {
            GVariantIter* ids = nullptr;
            g_variant_get(params, "(ai^a&s)", &ids, nullptr);
            GVariantBuilder b;
            g_variant_builder_init(&b, G_VARIANT_TYPE("a(ia{sv})"));
            gint32 id;
            while (g_variant_iter_next(ids, "i", &id)) {
                g_variant_builder_add(&b, "(i@a{sv})", id, self->item_properties(id));
            }
            g_variant_iter_free(ids);
            g_dbus_method_invocation_return_value(inv, g_variant_new("(a(ia{sv}))", &b));
        } else if (m == "GetProperty") {
            gint32 id = 0;
            const gchar* name = nullptr;
            g_variant_get(params, "(i&s)", &id, &name);
            GVariant* props = self->item_properties(id);
            // The lookup returns a reference of its own, so props can be released before v is
            // used. props is still floating, and ref_sink turns that into a real reference for the
            // unref to drop.
            GVariant* v = g_variant_lookup_value(props, name, nullptr);
            g_variant_unref(g_variant_ref_sink(props));
            if (!v) {
                g_dbus_method_invocation_return_dbus_error(inv, "com.canonical.dbusmenu.Error",
                                                           "no such property");
                return;
            }
            g_dbus_method_invocation_return_value(inv, g_variant_new("(v)", v));
            g_variant_unref(v);
        } else if (m == "Event") {
            gint32 id = 0;
            const gchar* event = nullptr;
            g_variant_get(params, "(i&svu)", &id, &event, nullptr, nullptr);
            // The text is borrowed from params, which may go away with the invocation once it is
            // answered, so it is copied first. Replying before the callback keeps a slow handler
            // from holding up the host.
            std::string ev = event;
            g_dbus_method_invocation_return_value(inv, nullptr);
            self->menu_event(id, ev);
        } else if (m == "EventGroup") {
            GVariantIter* events = nullptr;
            g_variant_get(params, "(a(isvu))", &events);
            gint32 id;
            const gchar* event;
            GVariant* data;
            guint32 ts;
            // Events are copied out first and acted on after the reply, for the same reasons as a
            // single Event.
            std::vector<std::pair<int, std::string>> got;
            while (g_variant_iter_next(events, "(i&svu)", &id, &event, &data, &ts)) {
                got.emplace_back(id, event);
                // The iterator hands out a new reference in data on each round, while the event
                // name is only borrowed.
                g_variant_unref(data);
            }
            g_variant_iter_free(events);
            g_dbus_method_invocation_return_value(
                inv, g_variant_new("(@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
            for (auto& [i, e] : got) self->menu_event(i, e);
        } else if (m == "AboutToShow") {
            // False tells the host that the layout it already has still holds.
            g_dbus_method_invocation_return_value(inv, g_variant_new("(b)", FALSE));
        } else if (m == "AboutToShowGroup") {
            g_dbus_method_invocation_return_value(
                inv,
                g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                              g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
        } else {
            g_dbus_method_invocation_return_dbus_error(
                inv, "org.freedesktop.DBus.Error.UnknownMethod", "unknown method");
        }
    }

    std::string id_;
    std::vector<TrayMenuItem> items_;
    TrayIcon icon_;
    TrayCallbacks cb_;
    std::string bus_name_;
    gio::Context context_;
    gio::Loop loop_;
    gio::Object<GDBusConnection> connection_;
    gio::NodeInfo item_info_, menu_info_;
    std::thread thread_;
};

}  // namespace

// Blocks until the tray thread has made its attempt to export. A failed attempt still yields an
// object, with an empty bus_name().
std::unique_ptr<Tray> create_sni_tray(std::string id, std::vector<TrayMenuItem> items,
                                      TrayIcon icon, TrayCallbacks callbacks) {
    return std::make_unique<SniTray>(std::move(id), std::move(items), std::move(icon),
                                     std::move(callbacks));
}

}  // namespace tavro
