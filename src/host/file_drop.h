#pragma once
// Files dragged onto a window from outside, as the window's events: "window:drag-over"
// (repeated while the pointer moves), "window:drag-leave" and "window:drag-drop", sent to
// that window only. Both hosts send them the same way.
#include <string>
#include <vector>

#include "host/host_operations.h"

namespace tavro {

class App;

enum class FileDragKind { over, leave, drop };

void send_file_drag(App& app, const std::string& label, FileDragKind kind,
                    const std::vector<std::string>& paths, double x = 0, double y = 0);

// The headless host's test operation "drag-files": {label, kind: over|leave|drop, paths,
// x, y}, as the window system would report a drag of files.
void add_file_drag_test_operation(HostOperations& ops);

}  // namespace tavro
