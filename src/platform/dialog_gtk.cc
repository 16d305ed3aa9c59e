#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/dialog.h"
#include "platform/display_sync_gtk.h"
#include "platform/file_types.h"
#include "text/dialog_text.h"

namespace scorebridge::platform {
namespace {

constexpr const char* kNoDisplay =
    "Could not show the file dialog: no graphical display could be opened. Start scorebridge "
    "from your desktop, not over SSH.";

// GTK and the libraries below it talk on standard error, which belongs to our
// own messages; their diagnostics are of no use to a player.
GLogWriterOutput drop_log_message(GLogLevelFlags, const GLogField*, gsize, gpointer) {
  return G_LOG_WRITER_HANDLED;
}

// Not every library under GTK logs through GLib (fontconfig and Xlib write to
// the stream themselves), so standard error points at /dev/null while GTK runs.
class QuietStderr {
 public:
  QuietStderr() {
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0) return;
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ >= 0 && ::dup2(null_fd, STDERR_FILENO) < 0) {
      ::close(saved_);
      saved_ = -1;
    }
    ::close(null_fd);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

bool start_gtk() {
  static const bool started = [] {
    g_log_set_writer_func(drop_log_message, nullptr, nullptr);
    // The program ignores its arguments, so GTK does not get to read them either.
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  return started;
}

gboolean filter_matches(const GtkFileFilterInfo* info, gpointer data) {
  const auto* type = static_cast<const FileType*>(data);
  return info->display_name != nullptr && file_type_matches(*type, info->display_name);
}

// GTK's own patterns would hide names without a dot under "*.*" and match
// extensions by case, so each entry applies its patterns through our matcher.
void add_file_types(GtkFileChooser* chooser, std::string_view filter) {
  for (FileType& type : file_types(filter)) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, type.label.c_str());
    auto* owned = new FileType(std::move(type));
    gtk_file_filter_add_custom(gtk_filter, GTK_FILE_FILTER_DISPLAY_NAME, filter_matches, owned,
                               [](gpointer data) { delete static_cast<FileType*>(data); });
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // the first added is in force
  }
}

// Every message may hold a name as the player typed it or a file holds it:
// shown as dialog_text makes it, it cannot act on the sentence or widen the
// message beyond the screen.
void tell_user(GtkWindow* parent, const std::string& text) {
  GtkWidget* message =
      gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                             text::dialog_text(text).c_str());
  gtk_dialog_run(GTK_DIALOG(message));
  gtk_widget_destroy(message);
}

// The closed dialog must be off the screen before the run goes on: handle what
// is pending, then wait until the display server (the X server or the Wayland
// compositor) has carried out our requests.
void finish_pending_events() {
  while (gtk_events_pending()) gtk_main_iteration();
  if (GdkDisplay* display = gdk_display_get_default()) sync_with_display(display);
  while (gtk_events_pending()) gtk_main_iteration();
}

// The chosen file's path, or nothing when the user must pick again. GTK hands
// back typed names of files that do not exist; opening one would create an
// empty database there, so only a name that exists goes on, and the request's
// check tells a pipe or a device from a file. The path goes out byte for byte
// as the file system has it, so it must already be UTF-8: a converted name
// would open some other file. The request's check has the last word.
std::optional<std::string> accepted_path(GtkFileChooser* chooser, const DialogRequest& request) {
  gchar* filename = gtk_file_chooser_get_filename(chooser);
  std::optional<std::string> path;
  if (filename == nullptr) {
    tell_user(GTK_WINDOW(chooser), "Please pick a file on this computer.");
  } else if (!g_utf8_validate(filename, -1, nullptr)) {
    tell_user(GTK_WINDOW(chooser),
              "The name of this file or of one of its folders is not valid UTF-8 text. "
              "Rename it and pick it again.");
  } else if (!g_file_test(filename, G_FILE_TEST_EXISTS)) {
    tell_user(GTK_WINDOW(chooser),
              "There is no file at " + text::dialog_name(filename) + "; pick an existing file.");
  } else if (auto refusal = request.check ? request.check(filename) : std::nullopt) {
    tell_user(GTK_WINDOW(chooser), *refusal);
  } else {
    path = filename;
  }
  g_free(filename);
  return path;
}

DialogOutcome run_chooser(const DialogRequest& request) {
  GtkWidget* widget = gtk_file_chooser_dialog_new(
      request.title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
      "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(widget), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(widget);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  add_file_types(chooser, request.filter);

  // Every way of closing the dialog without a pick (Cancel, Escape, the
  // window's close button) is a cancel.
  DialogOutcome outcome = DialogOutcome::cancelled();
  while (gtk_dialog_run(GTK_DIALOG(widget)) == GTK_RESPONSE_ACCEPT) {
    if (auto path = accepted_path(chooser, request)) {
      outcome = DialogOutcome::chosen(std::move(*path));
      break;
    }
  }
  gtk_widget_destroy(widget);
  finish_pending_events();
  return outcome;
}

class GtkOpenDialog : public Dialog {
 public:
  DialogOutcome select_file(const DialogRequest& request) override {
    QuietStderr quiet;
    if (!start_gtk()) return DialogOutcome::failed(kNoDisplay);
    return run_chooser(request);
  }
};

}  // namespace

std::unique_ptr<Dialog> make_dialog() { return std::make_unique<GtkOpenDialog>(); }

}  // namespace scorebridge::platform
