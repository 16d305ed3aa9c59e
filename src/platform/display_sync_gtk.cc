#include "platform/display_sync_gtk.h"

#include <cstdint>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#include <wayland-client.h>
#endif

namespace scorebridge::platform {
namespace {

#ifdef GDK_WINDOWING_WAYLAND
void note_done(void* data, wl_callback* callback, std::uint32_t) {
  *static_cast<bool*>(data) = true;
  wl_callback_destroy(callback);
}

constexpr wl_callback_listener kDoneListener = {note_done};

// gdk_display_sync reads the compositor's answer from the socket itself. A
// main loop iteration can end before it has checked its sources (another
// thread that adds a file to poll makes it start over), and then GDK's event
// source still holds its prepared read of the socket; a second reader waits
// for that one, for ever. So the answer is left to GDK's event source, which
// reads it as the main loop runs.
void sync_with_compositor(GdkDisplay* display) {
  wl_display* wayland = gdk_wayland_display_get_wl_display(display);
  bool done = false;
  wl_callback_add_listener(wl_display_sync(wayland), &kDoneListener, &done);
  // An event source that holds a read has not flushed the request.
  wl_display_flush(wayland);
  while (!done) g_main_context_iteration(nullptr, TRUE);
}
#endif

}  // namespace

void sync_with_display(GdkDisplay* display) {
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    sync_with_compositor(display);
    return;
  }
#endif
  gdk_display_sync(display);
}

}  // namespace scorebridge::platform
