#pragma once
// Without a render device (a virtual X server, a machine without a GPU) WebKit draws the page in
// software and hands it to the window's process in shared memory, which GTK paints with cairo.
// GTK's GL (it picks visuals with it) and WebKit's EGL would still load Mesa there, and LLVM
// with it: some 25 MB that draw nothing. While each starts, it is told there is no GL; the
// variables that tell it go again before the page's process or any program started from here
// would inherit them. A variable the user set is left as it is.
namespace tavro {

class SoftwareDrawing {
  public:
    // Sets what it hides: for an X11 window on a machine without a render device only.
    static SoftwareDrawing prepare(bool x11, bool render_device);

    // GTK has opened its display: GDK_GL goes.
    void gtk_started();
    // WebKit's context is made: the EGL vendor list goes.
    void webkit_started();

    bool hides_gl() const { return gdk_gl_ || egl_; }

  private:
    bool gdk_gl_ = false;
    bool egl_ = false;
};

// Whether GTK will open an X11 display, from the environment alone (before it has started).
bool x11_display_wanted();

}  // namespace tavro
