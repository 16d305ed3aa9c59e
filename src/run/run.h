#pragma once

#include "platform/platform.h"
#include "run/run_failure.h"

namespace scorebridge {

// The whole run, from the first dialog to the final wait. A database error
// that ends the run comes back, with what to tell of it; every other early
// end is a FatalStop.
RunResult<void> main(platform::Platform& platform);

}  // namespace scorebridge
