/*
 * Wraps an AssetBody in a GInputStream subclass that reads the body from an offset of its own, and
 * keeps the body alive until the stream is finalized.
 */
#include "host/desktop/asset_stream.h"

#include <cerrno>
#include <cstdint>

namespace tavro {

namespace {

struct AssetStream {
    GInputStream parent;
    // GObject allocates the instance as plain memory and runs no C++ constructor or destructor, so
    // the shared_ptr lives on the heap: made in asset_input_stream(), deleted in finalize.
    std::shared_ptr<const AssetBody>* body;
    std::uint64_t offset;
};

struct AssetStreamClass {
    GInputStreamClass parent_class;
};

// GLib runs a stream's reads that are not pollable on its worker threads: the engine's
// asynchronous reads never wait for the disk on the main thread.
G_DEFINE_TYPE(AssetStream, asset_stream, G_TYPE_INPUT_STREAM)

gssize asset_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable*,
                         GError** error) {
    auto* self = reinterpret_cast<AssetStream*>(stream);
    // A negative count becomes a GError and -1; 0 passes through, which GIO takes as the end of
    // the stream.
    std::ptrdiff_t got = (*self->body)->read(self->offset, static_cast<char*>(buffer), count);
    if (got < 0) {
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED,
                            "the file cannot be read whole any more");
        return -1;
    }
    self->offset += static_cast<std::uint64_t>(got);
    return got;
}

gboolean asset_stream_close(GInputStream*, GCancellable*, GError**) {
    return TRUE;
}

void asset_stream_finalize(GObject* object) {
    delete reinterpret_cast<AssetStream*>(object)->body;
    // The parent's finalize must run last, as it completes the release of the object.
    G_OBJECT_CLASS(asset_stream_parent_class)->finalize(object);
}

void asset_stream_class_init(AssetStreamClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = asset_stream_finalize;
    G_INPUT_STREAM_CLASS(klass)->read_fn = asset_stream_read;
    G_INPUT_STREAM_CLASS(klass)->close_fn = asset_stream_close;
}

void asset_stream_init(AssetStream* self) {
    self->body = nullptr;
    self->offset = 0;
}

}  // namespace

GInputStream* asset_input_stream(std::shared_ptr<const AssetBody> body) {
    auto* s = static_cast<AssetStream*>(g_object_new(asset_stream_get_type(), nullptr));
    s->body = new std::shared_ptr<const AssetBody>(std::move(body));
    return G_INPUT_STREAM(s);
}

}  // namespace tavro
