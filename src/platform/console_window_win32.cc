/*
 * Tells sole ownership from a process count: 1 gives true, 0 or 2 false.
 */
#include "platform/console_window_win32.h"

namespace scorebridge::platform {

bool console_window_is_own(unsigned long attached_processes) { return attached_processes == 1; }

}  // namespace scorebridge::platform
