#pragma once

#include "run/message.h"

namespace scorebridge {

// Ends the run on a condition that is not a database error: the process entry
// writes the message and a line break to standard error and exits with 101.
// Open connections are released on the way out by their destructors; the
// lines of those that cannot be closed follow the message.
struct FatalStop {
  Message message;
};

[[noreturn]] void fatal_stop(Message message);

}  // namespace scorebridge
