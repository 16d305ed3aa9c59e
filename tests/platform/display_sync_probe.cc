// Waits on the display once a main loop iteration has ended without checking
// its sources, as one does when another thread adds a file to poll while the
// loop waits; GTK's own threads do so. Prints "synced" and ends with status 0
// once the wait returns, or is ended by SIGALRM when it hangs. Run by the
// end-to-end tests on the display of their session.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/display_sync_gtk.h"

namespace {

gboolean never_ready(gint, GIOCondition, gpointer) { return G_SOURCE_CONTINUE; }

}  // namespace

int main() {
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    std::fputs("no display\n", stderr);
    return 2;
  }
  GdkDisplay* display = gdk_display_get_default();
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(window);
  scorebridge::platform::sync_with_display(display);
  gtk_widget_destroy(window);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }

  int fds[2];
  if (pipe(fds) != 0) return 2;
  // Well after the loop below has begun to wait.
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    g_unix_fd_add(fds[0], G_IO_IN, never_ready, nullptr);
  });
  g_main_context_iteration(nullptr, TRUE);
  other.join();

  alarm(10);
  scorebridge::platform::sync_with_display(display);
  std::puts("synced");
  return 0;
}
