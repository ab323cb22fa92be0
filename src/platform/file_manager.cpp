/*
 * Asks the desktop's file manager to reveal files through a blocking D-Bus call. Callers turn
 * paths into URIs with file_uri_of first, then pass them on; the overload without a connection
 * fetches the session bus and hands over to the other.
 */
#include "platform/file_manager.h"

namespace tavro {

namespace {

constexpr const char* kName = "org.freedesktop.FileManager1";
constexpr const char* kPath = "/org/freedesktop/FileManager1";
// Long enough for a file manager that the bus starts on demand.
constexpr int kTimeoutMs = 10000;

}  // namespace

// GLib refuses a path that is not absolute, which ends in the empty result. The returned string
// belongs to the caller, so it is copied and then freed.
std::string file_uri_of(const std::string& absolute_path) {
    gio::Error error;
    gchar* uri = g_filename_to_uri(absolute_path.c_str(), nullptr, error.out());
    if (!uri) return std::string();
    std::string out(uri);
    g_free(uri);
    return out;
}

bool file_manager_show_items(GDBusConnection* bus, const std::vector<std::string>& uris) {
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    for (const auto& uri : uris) g_variant_builder_add(&items, "s", uri.c_str());
    gio::Error error;
    // The thread waits here for the reply, for up to ten seconds.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, kName, kPath, kName, "ShowItems", g_variant_new("(ass)", &items, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, error.out());
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

bool file_manager_show_items(const std::vector<std::string>& uris) {
    gio::Error error;
    gio::Object<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) return false;
    return file_manager_show_items(bus.get(), uris);
}

}  // namespace tavro
