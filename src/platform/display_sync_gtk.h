#pragma once

#include <gdk/gdk.h>

namespace scorebridge::platform {

// Returns once the display server (the X server or the Wayland compositor)
// has carried out every request sent to it so far.
void sync_with_display(GdkDisplay* display);

}  // namespace scorebridge::platform
