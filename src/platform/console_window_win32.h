#pragma once

namespace scorebridge::platform {

// Whether a console window that `attached_processes` processes share is this
// program's own: Windows opens one for a console program started from
// Explorer, and closes it the moment the program ends. A window that another
// process (a command prompt, say) shares stays, and so does what it shows.
// No process at all is a console that could not be asked, or none.
bool console_window_is_own(unsigned long attached_processes);

}  // namespace scorebridge::platform
