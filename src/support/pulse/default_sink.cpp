/*
 * Asks the PulseAudio server for its default sink's name and then for that sink's description,
 * over a connection made for this one call. Everything runs on the caller's thread: run_until()
 * turns a plain main loop, whose callbacks set the flags that end each wait. The steps depend on
 * each other in order, and a failure in one of them gives nullopt.
 */
#include "support/pulse/default_sink.h"

#include <memory>

#include <pulse/pulseaudio.h>

namespace tavro::pulse {

namespace {

struct Query {
    bool done = false;
    bool failed = false;
    std::string sink_name;
    std::optional<std::string> description;
};

struct MainloopDeleter {
    void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};
struct ContextDeleter {
    // Disconnecting comes first, while our reference still keeps the context alive.
    void operator()(pa_context* c) const {
        pa_context_disconnect(c);
        pa_context_unref(c);
    }
};

// Iterates until `done` or failure; false when the connection failed.
bool run_until(pa_mainloop* loop, pa_context* ctx, const bool& done) {
    while (!done) {
        pa_context_state_t st = pa_context_get_state(ctx);
        if (st == PA_CONTEXT_FAILED || st == PA_CONTEXT_TERMINATED) return false;
        if (pa_mainloop_iterate(loop, 1, nullptr) < 0) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> default_sink_description() {
    std::unique_ptr<pa_mainloop, MainloopDeleter> loop(pa_mainloop_new());
    if (!loop) return std::nullopt;
    // Declared after the loop, so it is destroyed before it: the context works through the loop's
    // API.
    std::unique_ptr<pa_context, ContextDeleter> ctx(
        pa_context_new(pa_mainloop_get_api(loop.get()), "Velmora Music"));
    if (!ctx) return std::nullopt;
    if (pa_context_connect(ctx.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return std::nullopt;
    bool ready = false;
    pa_context_set_state_callback(
        ctx.get(),
        [](pa_context* c, void* user) {
            if (pa_context_get_state(c) == PA_CONTEXT_READY) *static_cast<bool*>(user) = true;
        },
        &ready);
    if (!run_until(loop.get(), ctx.get(), ready)) return std::nullopt;
    pa_context_set_state_callback(ctx.get(), nullptr, nullptr);

    Query q;
    pa_operation* op = pa_context_get_server_info(
        ctx.get(),
        [](pa_context*, const pa_server_info* info, void* user) {
            auto* qq = static_cast<Query*>(user);
            if (info && info->default_sink_name) qq->sink_name = info->default_sink_name;
            qq->done = true;
        },
        &q);
    if (!op) return std::nullopt;
    // This gives up only our reference; the request goes on and its callback still runs.
    pa_operation_unref(op);
    if (!run_until(loop.get(), ctx.get(), q.done) || q.sink_name.empty()) return std::nullopt;

    // The second request reuses the flag, and left true it would end the wait before any answer
    // came.
    q.done = false;
    op = pa_context_get_sink_info_by_name(
        ctx.get(), q.sink_name.c_str(),
        [](pa_context*, const pa_sink_info* info, int eol, void* user) {
            auto* qq = static_cast<Query*>(user);
            // The callback runs for the sink found and once more to close the list. A non-zero eol
            // means the end or, when negative, an error; both end the wait, and after an error the
            // description stays unset.
            if (eol) {
                qq->done = true;
            } else if (info && info->description && !qq->description) {
                qq->description = info->description;
            }
        },
        &q);
    if (!op) return std::nullopt;
    pa_operation_unref(op);
    if (!run_until(loop.get(), ctx.get(), q.done)) return std::nullopt;
    return q.description;
}

}  // namespace tavro::pulse
