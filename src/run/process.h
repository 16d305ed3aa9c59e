#pragma once

#include "platform/platform.h"
#include "run/run.h"

namespace scorebridge {

// The run that the process entry frames.
using Run = RunResult<void> (*)(platform::Platform& platform);

// Runs `run` on `platform` and yields the exit status: 0 after the final wait,
// 1 after a database error, 101 after a fatal stop. Standard error follows
// the run's order: a stop's own message comes before the lines of the
// connections released on its way out. A connection released outside a stop
// that cannot be closed is itself the fatal stop.
int run_process(platform::Platform& platform, Run run = main);

}  // namespace scorebridge
