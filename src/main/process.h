#pragma once

#include "platform/platform.h"

namespace scorebridge {

// Runs the program on `platform` and yields its exit status: 0 after the final
// wait, 1 after a database error, 101 after a fatal stop.
int run_process(platform::Platform& platform);

}  // namespace scorebridge
