#pragma once

#include "platform/console.h"
#include "run/message.h"

namespace scorebridge {

// The only ways to the console's output streams: a Message and nothing else,
// so that no value reaches a terminal with its controls raw.

// Writes a message to standard output; a failed write is a fatal stop.
void print(platform::Console& console, const Message& message);

// Writes a message to standard error; there is nowhere to report a failure.
void print_error(platform::Console& console, const Message& message);

}  // namespace scorebridge
