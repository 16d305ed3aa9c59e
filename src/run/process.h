#pragma once

#include "platform/platform.h"
#include "run/run.h"
#include "run/run_end.h"

namespace scorebridge {

// The run that the process entry frames.
using Run = RunEnd (*)(platform::Platform& platform);

// Runs `run` on `platform` and turns how it ended into standard error's lines
// and the exit status: 0 after the final wait; 1 after a database error, with
// its "Error:" line; 101 after a fatal stop, with its message. The line of
// each connection that could not be closed follows, in the run's order.
int run_process(platform::Platform& platform, Run run = main);

}  // namespace scorebridge
