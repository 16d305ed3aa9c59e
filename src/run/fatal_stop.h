#pragma once

#include "run/message.h"

namespace scorebridge {

// Ends the run on a condition that is not a database error: the process entry
// writes the message and a line break to standard error and exits with 101.
// The run catches it in one place (scorebridge::main) and closes the files
// still open; the lines of those that cannot be closed follow the message.
struct FatalStop {
  Message message;
};

[[noreturn]] void fatal_stop(Message message);

}  // namespace scorebridge
