/*
 * Gives GLib and GIO handles a single owner that drops one reference, or frees the error, at the
 * end of its scope. The wrappers adopt a reference already held and take none themselves, so a
 * borrowed pointer must be reffed first.
 */
#pragma once
// Thin RAII over GLib/GIO objects.
#include <gio/gio.h>

#include <memory>
#include <string>

namespace tavro::gio {

struct ObjectUnref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using Object = std::unique_ptr<T, ObjectUnref>;

// Pass out() where GLib wants a GError**.
class Error {
  public:
    // GLib wants the slot null on entry and nothing here clears it, so use a fresh Error once one
    // has been set.
    GError** out() { return reinterpret_cast<GError**>(&ptr_); }
    explicit operator bool() const { return ptr_ != nullptr; }
    std::string message() const { return ptr_ ? ptr_->message : ""; }

    Error() = default;
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    ~Error() {
        if (ptr_) g_error_free(ptr_);
    }

  private:
    GError* ptr_ = nullptr;
};

struct ContextUnref {
    void operator()(GMainContext* c) const {
        if (c) g_main_context_unref(c);
    }
};
using Context = std::unique_ptr<GMainContext, ContextUnref>;

struct LoopUnref {
    void operator()(GMainLoop* l) const {
        if (l) g_main_loop_unref(l);
    }
};
using Loop = std::unique_ptr<GMainLoop, LoopUnref>;

struct NodeInfoUnref {
    void operator()(GDBusNodeInfo* n) const {
        if (n) g_dbus_node_info_unref(n);
    }
};
using NodeInfo = std::unique_ptr<GDBusNodeInfo, NodeInfoUnref>;

}  // namespace tavro::gio
