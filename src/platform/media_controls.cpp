/*
 * Answers desktop media clients over the session bus and turns their button presses into MediaKey
 * values. create starts a thread that registers one object with two interfaces, asks for the bus
 * name and runs a GLib loop, and it waits until that thread reports success or an error text.
 * Client calls arrive on that thread, while set_metadata and set_status may come from others; both
 * sides meet in the playback state under Impl's mutex. Each setter stores the new state before it
 * emits PropertiesChanged, so a client that reads back on the signal does not get the older state.
 */
#include "platform/media_controls.h"

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include <gio/gio.h>

namespace tavro {

std::optional<std::string> media_key_event(MediaKey key, bool last_status_playing) {
    switch (key) {
        case MediaKey::Play:
            return "player:play";
        case MediaKey::Pause:
            return "player:pause";
        case MediaKey::PlayPause:
            // The toggle is resolved here into a definite event. Before the first set_status,
            // last_status_playing gives false, so the first press yields "player:play".
            return last_status_playing ? "player:pause" : "player:play";
        case MediaKey::Next:
            return "player:next";
        case MediaKey::Previous:
            return "player:prev";
        case MediaKey::Other:
            break;
    }
    return std::nullopt;
}

namespace {

constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

// create registers the interfaces by their position in this text, 0 for the root and 1 for the
// player. A property added here also needs a branch in on_get, or it falls through to a boolean
// whatever its declared type.
constexpr const char* kIntrospection = R"(<node>
 <interface name="org.mpris.MediaPlayer2">
  <method name="Raise"/><method name="Quit"/>
  <property name="CanQuit" type="b" access="read"/>
  <property name="CanRaise" type="b" access="read"/>
  <property name="HasTrackList" type="b" access="read"/>
  <property name="Identity" type="s" access="read"/>
  <property name="DesktopEntry" type="s" access="read"/>
  <property name="SupportedUriSchemes" type="as" access="read"/>
  <property name="SupportedMimeTypes" type="as" access="read"/>
 </interface>
 <interface name="org.mpris.MediaPlayer2.Player">
  <method name="Next"/><method name="Previous"/><method name="Pause"/>
  <method name="PlayPause"/><method name="Stop"/><method name="Play"/>
  <method name="Seek"><arg direction="in" type="x" name="Offset"/></method>
  <method name="SetPosition"><arg direction="in" type="o" name="TrackId"/><arg direction="in" type="x" name="Position"/></method>
  <method name="OpenUri"><arg direction="in" type="s" name="Uri"/></method>
  <signal name="Seeked"><arg type="x" name="Position"/></signal>
  <property name="PlaybackStatus" type="s" access="read"/>
  <property name="Rate" type="d" access="readwrite"/>
  <property name="Metadata" type="a{sv}" access="read"/>
  <property name="Volume" type="d" access="readwrite"/>
  <property name="Position" type="x" access="read"/>
  <property name="MinimumRate" type="d" access="read"/>
  <property name="MaximumRate" type="d" access="read"/>
  <property name="CanGoNext" type="b" access="read"/>
  <property name="CanGoPrevious" type="b" access="read"/>
  <property name="CanPlay" type="b" access="read"/>
  <property name="CanPause" type="b" access="read"/>
  <property name="CanSeek" type="b" access="read"/>
  <property name="CanControl" type="b" access="read"/>
 </interface>
</node>)";

}  // namespace

// The fields above the mutex are filled in while create waits for the thread and stay fixed until
// teardown, so they are read without the lock.
struct MediaControls::Impl {
    std::string identity;
    std::string desktop_entry;
    std::string bus_name;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* node = nullptr;
    guint owner_id = 0;
    guint object_ids[2] = {0, 0};
    std::thread thread;

    std::mutex mutex;  // guards everything below
    std::function<void(MediaKey)> handler;
    std::optional<MediaMetadata> metadata;
    // Goes up with each set_metadata and becomes part of the track id, so clients see a new track
    // even when the title and artist repeat.
    std::uint64_t track_number = 0;
    bool has_status = false;
    bool playing = false;
    double position = 0;  // seconds, at position_time
    std::chrono::steady_clock::time_point position_time{};

    // The caller holds the mutex, as for position_us and metadata_variant. Until the first
    // set_status the answer is "Stopped", and it does not return to that later.
    std::string status_text() {
        if (!has_status) return "Stopped";
        return playing ? "Playing" : "Paused";
    }

    // The position is computed on demand instead of being updated by a timer. If 10 s was stored
    // while playing, a read 2.5 s later gives 12.5 s, returned as 12500000 microseconds; while
    // paused the stored value comes back unchanged. The steady clock keeps changes of the system
    // time out of the sum.
    gint64 position_us() {
        double p = position;
        if (playing) {
            p += std::chrono::duration<double>(std::chrono::steady_clock::now() - position_time)
                     .count();
        }
        return static_cast<gint64>(p * 1e6);
    }

    // Builds a fresh dictionary on each call, empty before the first set_metadata. The result is a
    // floating reference, which the enclosing builder or the GDBus caller takes over, so nothing
    // here releases it.
    GVariant* metadata_variant() {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
        if (metadata) {
            std::string id = "/com/nuvix/tavroplayer/track/" + std::to_string(track_number);
            g_variant_builder_add(&b, "{sv}", "mpris:trackid",
                                  g_variant_new_object_path(id.c_str()));
            g_variant_builder_add(&b, "{sv}", "xesam:title",
                                  g_variant_new_string(valid(metadata->title).c_str()));
            // xesam:artist is a list of strings in MPRIS, so the single artist goes out as an
            // array of one. The local string has to outlive the g_variant_new_strv call, which
            // copies the text.
            const char* artists[] = {nullptr, nullptr};
            std::string artist = valid(metadata->artist);
            artists[0] = artist.c_str();
            g_variant_builder_add(&b, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
            g_variant_builder_add(&b, "{sv}", "xesam:album",
                                  g_variant_new_string(valid(metadata->album).c_str()));
            if (metadata->cover_url) {
                g_variant_builder_add(&b, "{sv}", "mpris:artUrl",
                                      g_variant_new_string(valid(*metadata->cover_url).c_str()));
            }
            // The cast comes before the multiplication because the product can exceed 32 bits:
            // 5000 s is 5000000000 microseconds, more than an unsigned 32-bit value holds. Without
            // a duration the key is left out instead of being sent as zero.
            if (metadata->duration_seconds) {
                g_variant_builder_add(
                    &b, "{sv}", "mpris:length",
                    g_variant_new_int64(static_cast<gint64>(*metadata->duration_seconds) *
                                        1000000));
            }
        }
        return g_variant_builder_end(&b);
    }

    // D-Bus strings must be UTF-8.
    static std::string valid(const std::string& s) {
        if (g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return s;
        gchar* fixed = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
        std::string out(fixed);
        g_free(fixed);
        return out;
    }

    // Called after the mutex is released, since it needs no playback state, only the connection.
    // The signal carries the new values themselves, and the empty last array says that no property
    // was merely invalidated. A null destination broadcasts it to all listeners.
    void properties_changed(GVariant* changed) {
        if (!connection) return;
        g_dbus_connection_emit_signal(connection, nullptr, kObjectPath,
                                      "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                      g_variant_new("(s@a{sv}@as)", "org.mpris.MediaPlayer2.Player",
                                                    changed, g_variant_new_strv(nullptr, 0)),
                                      nullptr);
    }

    // Runs on the GLib thread for methods of both interfaces. Methods without a key, such as
    // Raise, Stop or Seek, get an empty successful reply and reach no handler.
    static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar* iface,
                          const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                          gpointer user) {
        auto* self = static_cast<Impl*>(user);
        std::string m = method;
        MediaKey key = MediaKey::Other;
        if (std::string(iface) == "org.mpris.MediaPlayer2.Player") {
            if (m == "Play")
                key = MediaKey::Play;
            else if (m == "Pause")
                key = MediaKey::Pause;
            else if (m == "PlayPause")
                key = MediaKey::PlayPause;
            else if (m == "Next")
                key = MediaKey::Next;
            else if (m == "Previous")
                key = MediaKey::Previous;
        }
        // The reply goes out before the handler runs, so a slow handler does not keep the client
        // waiting. Null stands for an empty result, which fits because none of the declared
        // methods has an out argument.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        std::function<void(MediaKey)> handler;
        {
            std::lock_guard lock(self->mutex);
            // The handler is copied under the lock and called outside it. The mutex is not
            // recursive, so a handler that called set_status or attach with the lock held would
            // deadlock.
            handler = self->handler;
        }
        if (handler && key != MediaKey::Other) handler(key);
    }

    // Each path returns a value, so the GError argument stays unused. The lock covers the whole
    // read, which keeps status, position and metadata from changing halfway through an answer.
    static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar* iface,
                            const gchar* property, GError**, gpointer user) {
        auto* self = static_cast<Impl*>(user);
        std::string p = property;
        std::lock_guard lock(self->mutex);
        if (std::string(iface) == "org.mpris.MediaPlayer2") {
            if (p == "Identity") return g_variant_new_string(self->identity.c_str());
            if (p == "DesktopEntry") return g_variant_new_string(self->desktop_entry.c_str());
            if (p == "SupportedUriSchemes" || p == "SupportedMimeTypes")
                return g_variant_new_strv(nullptr, 0);
            // The three remaining root properties, CanQuit, CanRaise and HasTrackList, are all
            // false.
            return g_variant_new_boolean(FALSE);
        }
        if (p == "PlaybackStatus") return g_variant_new_string(self->status_text().c_str());
        if (p == "Metadata") return self->metadata_variant();
        if (p == "Position") return g_variant_new_int64(self->position_us());
        // With minimum and maximum rate both 1.0, clients are told that the speed is fixed.
        if (p == "Rate" || p == "Volume" || p == "MinimumRate" || p == "MaximumRate")
            return g_variant_new_double(1.0);
        if (p == "CanSeek") return g_variant_new_boolean(FALSE);
        return g_variant_new_boolean(
            TRUE);  // CanGoNext, CanGoPrevious, CanPlay, CanPause, CanControl
    }

    // Returning TRUE accepts the write and drops the value: the client gets no error, and on_get
    // goes on reporting 1.0 for both.
    static gboolean on_set(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant*, GError**, gpointer) {
        return TRUE;  // rate and volume stay with the player's own controls
    }
};

MediaControls::MediaControls(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::shared_ptr<MediaControls> MediaControls::create(const std::string& display_name,
                                                     const std::string& bus_name,
                                                     const std::string& desktop_entry) {
    auto impl = std::make_unique<Impl>();
    impl->identity = display_name;
    impl->desktop_entry = desktop_entry;
    impl->bus_name = "org.mpris.MediaPlayer2." + bus_name;
    // The thread works through this plain pointer. The Impl stays at the same address when the
    // unique_ptr moves into the MediaControls object, so the pointer given to GDBus as user data
    // remains valid.
    Impl* m = impl.get();
    std::promise<std::string> ready;  // empty text: success
    auto result = ready.get_future();
    m->context = g_main_context_new();
    m->loop = g_main_loop_new(m->context, FALSE);
    m->thread = std::thread([m, &ready] {
        // GDBus delivers calls to the context that is the thread's default at the time of
        // registration. Without this push they would go to the global default context instead of
        // the loop run below.
        g_main_context_push_thread_default(m->context);
        GError* error = nullptr;
        m->connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!m->connection) {
            ready.set_value(error ? error->message : "no session bus");
            if (error) g_error_free(error);
            g_main_context_pop_thread_default(m->context);
            return;
        }
        m->node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        static const GDBusInterfaceVTable vtable = {
            &Impl::on_method, &Impl::on_get, &Impl::on_set, {}};
        // Both interfaces share one path but need a registration and an id each. If the second
        // fails, the first id is still set, and create removes it after the join.
        for (int i = 0; i < 2; ++i) {
            m->object_ids[i] = g_dbus_connection_register_object(
                m->connection, kObjectPath, m->node->interfaces[i], &vtable, m, nullptr, &error);
            if (!m->object_ids[i]) {
                ready.set_value(error ? error->message : "cannot register the MPRIS object");
                if (error) g_error_free(error);
                g_main_context_pop_thread_default(m->context);
                return;
            }
        }
        // The name is asked for after the objects are registered, so a client that sees the name
        // appear finds the interfaces in place.
        m->owner_id = g_bus_own_name_on_connection(m->connection, m->bus_name.c_str(),
                                                   G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr,
                                                   nullptr, nullptr);
        // Releases create, which is blocked on the future. It must come before g_main_loop_run,
        // which does not return until the destructor quits the loop.
        ready.set_value("");
        g_main_loop_run(m->loop);
        g_main_context_pop_thread_default(m->context);
    });
    std::string failure = result.get();
    if (!failure.empty()) {
        // On failure the thread has left before its loop, so the join ends promptly and the fields
        // can then be read without a race. How far setup came decides what is released: with no
        // session bus, the ids are 0 and node and connection are null, while loop and context
        // exist in any case.
        impl->thread.join();
        for (guint id : impl->object_ids) {
            if (id) g_dbus_connection_unregister_object(impl->connection, id);
        }
        if (impl->node) g_dbus_node_info_unref(impl->node);
        if (impl->connection) g_object_unref(impl->connection);
        g_main_loop_unref(impl->loop);
        g_main_context_unref(impl->context);
        throw MediaControlsError(failure);
    }
    return std::shared_ptr<MediaControls>(new MediaControls(std::move(impl)));
}

MediaControls::~MediaControls() {
    Impl& m = *impl_;
    // Quitting and joining come first, so no callback is still using the Impl when the
    // registrations and GLib objects are released. The node and connection need no null check,
    // because an object is built only after setup succeeded.
    g_main_loop_quit(m.loop);
    m.thread.join();
    if (m.owner_id) g_bus_unown_name(m.owner_id);
    for (guint id : m.object_ids) {
        if (id) g_dbus_connection_unregister_object(m.connection, id);
    }
    g_dbus_node_info_unref(m.node);
    g_object_unref(m.connection);
    g_main_loop_unref(m.loop);
    g_main_context_unref(m.context);
}

// Replaces the previous handler; an empty function turns delivery off. A call that has already
// copied the old handler may still run it after this returns.
void MediaControls::attach(std::function<void(MediaKey)> handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

void MediaControls::set_metadata(const MediaMetadata& metadata) {
    Impl& m = *impl_;
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    {
        std::lock_guard lock(m.mutex);
        m.metadata = metadata;
        ++m.track_number;
        // The variant is built under the lock, so the signal carries this track's data and number
        // even when another thread sets the next one right after.
        g_variant_builder_add(&b, "{sv}", "Metadata", m.metadata_variant());
    }
    m.properties_changed(g_variant_builder_end(&b));
}

void MediaControls::set_status(bool playing, std::optional<double> position_seconds) {
    Impl& m = *impl_;
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    {
        std::lock_guard lock(m.mutex);
        // With no position given, playback goes on from where it should be now. This has to happen
        // before playing is overwritten, because position_us uses the old status: playing from 30
        // s and paused 5 s later without a position stores 35 s.
        if (!position_seconds) {
            double now = static_cast<double>(m.position_us()) / 1e6;
            position_seconds = now;
        }
        m.has_status = true;
        m.playing = playing;
        m.position = *position_seconds;
        // Restarts the count from the position just stored; an older time here would add the
        // elapsed seconds twice.
        m.position_time = std::chrono::steady_clock::now();
        g_variant_builder_add(&b, "{sv}", "PlaybackStatus",
                              g_variant_new_string(m.status_text().c_str()));
    }
    m.properties_changed(g_variant_builder_end(&b));
}

bool MediaControls::last_status_playing() {
    std::lock_guard lock(impl_->mutex);
    return impl_->has_status && impl_->playing;
}

}  // namespace tavro
