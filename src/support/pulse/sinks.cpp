/*
 * Tells which sinks the sound server has and which is the default, over one connection made at the
 * first question. SinkWatch owns a threaded main loop whose callbacks run on the loop's own thread
 * and wake the caller blocked in wait(). A question takes mutex_, makes sure of the connection
 * through ready() or connect(), and then takes the loop's lock. Server events merely set changed_;
 * the next default_description() then has query() refresh description_, which otherwise answers
 * without a round trip.
 */
#include "support/pulse/sinks.h"

#include <cstdint>
#include <mutex>

#include <pulse/pulseaudio.h>

namespace tavro::pulse {

namespace {

void signal_loop(void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

// One connection kept for the process: the default is asked again only after the server said
// that its default or a sink changed, so a player that checks often costs no round trips.
class SinkWatch {
  public:
    ~SinkWatch() { disconnect(); }

    std::optional<std::string> default_description() {
        std::lock_guard guard(mutex_);
        if (!ready() && !connect()) return std::nullopt;
        pa_threaded_mainloop_lock(loop_);
        if (changed_) {
            // Cleared before asking, because query() gives up the loop's lock while it waits: a
            // change reported meanwhile sets the flag again and is not lost.
            changed_ = false;
            // A failed query leaves the flag set, so the next call asks again; this one returns
            // the last description known.
            if (!query()) changed_ = true;
        }
        auto answer = description_;
        pa_threaded_mainloop_unlock(loop_);
        return answer;
    }

    std::vector<std::string> descriptions() {
        std::lock_guard guard(mutex_);
        if (!ready() && !connect()) throw ServerError("cannot reach the sound server: " + error_);
        struct Answer {
            pa_threaded_mainloop* loop;
            std::vector<std::string> names;
        } a{loop_, {}};
        pa_threaded_mainloop_lock(loop_);
        const bool ok = wait(pa_context_get_sink_info_list(
            context_,
            [](pa_context*, const pa_sink_info* info, int, void* user) {
                auto* answer = static_cast<Answer*>(user);
                if (info && info->description) answer->names.emplace_back(info->description);
                signal_loop(answer->loop);
            },
            &a));
        pa_threaded_mainloop_unlock(loop_);
        if (!ok) throw ServerError("the sound server went away while listing its outputs");
        return a.names;
    }

  private:
    // Tears down a connection that is no longer ready, so connect() starts from null pointers.
    bool ready() {
        if (!loop_) return false;
        pa_threaded_mainloop_lock(loop_);
        const bool ok = pa_context_get_state(context_) == PA_CONTEXT_READY;
        pa_threaded_mainloop_unlock(loop_);
        if (!ok) disconnect();
        return ok;
    }

    bool connect() {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_) {
            error_ = "the connection could not be set up";
            return false;
        }
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Velmora Music");
        if (!context_ || pa_threaded_mainloop_start(loop_) < 0) {
            error_ = "the connection could not be set up";
            disconnect();
            return false;
        }
        pa_threaded_mainloop_lock(loop_);
        // Set before connecting and with the lock held, so no state change can slip past the wait
        // below.
        pa_context_set_state_callback(
            context_, [](pa_context*, void* loop) { signal_loop(loop); }, loop_);
        bool ok = pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
        while (ok) {
            const pa_context_state_t st = pa_context_get_state(context_);
            if (st == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(st)) ok = false;
            if (ok) pa_threaded_mainloop_wait(loop_);
        }
        if (!ok) {
            // The reason is read now because disconnect() below releases the context that holds
            // it.
            const char* why = pa_strerror(pa_context_errno(context_));
            error_ = why && *why ? why : "no answer";
        }
        if (ok) {
            pa_context_set_subscribe_callback(
                context_,
                [](pa_context*, pa_subscription_event_type_t, std::uint32_t, void* self) {
                    // Runs on the loop's thread, which must not wait on its own loop, so the
                    // asking is left to the next caller.
                    static_cast<SinkWatch*>(self)->changed_ = true;
                },
                this);
            const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER |
                                                                  PA_SUBSCRIPTION_MASK_SINK);
            ok = wait(pa_context_subscribe(
                context_, mask, [](pa_context*, int, void* loop) { signal_loop(loop); }, loop_));
            if (!ok) error_ = "the server went away";
        }
        // Changes made while there was no connection were never reported, so a new one has to ask
        // at least once.
        changed_ = true;
        pa_threaded_mainloop_unlock(loop_);
        if (!ok) disconnect();
        return ok;
    }

    void disconnect() {
        if (!loop_) return;
        pa_threaded_mainloop_lock(loop_);
        if (context_) {
            // With the callbacks gone, the disconnect below cannot call back into this object.
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_set_subscribe_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
        }
        pa_threaded_mainloop_unlock(loop_);
        // Stopping joins the loop's thread, which needs the lock to finish, so the lock is
        // released first. The context is unreferenced once that thread is gone, and the loop it
        // uses is freed last.
        pa_threaded_mainloop_stop(loop_);
        if (context_) pa_context_unref(context_);
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
        context_ = nullptr;
        // The old server's answer must not be given for the next one.
        description_.reset();
    }

    // With the loop's lock held.
    bool wait(pa_operation* op) {
        // PulseAudio returns null when it could not start the request.
        if (!op) return false;
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
        pa_operation_unref(op);
        // A lost connection cancels the operation and so ends the wait as well; the context's
        // state tells that from a real answer.
        return pa_context_get_state(context_) == PA_CONTEXT_READY;
    }

    // With the loop's lock held: reads the default sink's description anew.
    bool query() {
        struct Answer {
            pa_threaded_mainloop* loop;
            std::string sink;
            std::optional<std::string> description;
        } a{loop_, {}, std::nullopt};
        const bool got_server = wait(pa_context_get_server_info(
            context_,
            [](pa_context*, const pa_server_info* info, void* user) {
                auto* answer = static_cast<Answer*>(user);
                if (info && info->default_sink_name) answer->sink = info->default_sink_name;
                signal_loop(answer->loop);
            },
            &a));
        if (!got_server) return false;
        // Without a default sink the query still succeeds and stores none, which stands until the
        // next change.
        if (!a.sink.empty()) {
            const bool got_sink = wait(pa_context_get_sink_info_by_name(
                context_, a.sink.c_str(),
                [](pa_context*, const pa_sink_info* info, int, void* user) {
                    auto* answer = static_cast<Answer*>(user);
                    // The call that closes the list carries no info and leaves the description
                    // alone.
                    if (info && info->description && !answer->description)
                        answer->description = info->description;
                    signal_loop(answer->loop);
                },
                &a));
            if (!got_sink) return false;
        }
        description_ = a.description;
        return true;
    }

    // Held for a whole question, since the loop's lock is given up during each wait and would let
    // a second caller in.
    std::mutex mutex_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool changed_ = true;  // under the loop's lock
    std::optional<std::string> description_;
    std::string error_;  // why the last connection failed
};

// The instance is built once even when two threads arrive together; it connects only when asked
// something.
SinkWatch& watch() {
    // Never destroyed: the player thread may still ask while the process exits.
    static auto* w = new SinkWatch();
    return *w;
}

}  // namespace

std::optional<std::string> default_sink_description() {
    return watch().default_description();
}

std::vector<std::string> sink_descriptions() {
    return watch().descriptions();
}

}  // namespace tavro::pulse
