#pragma once

#include "platform/platform.h"
#include "run/run_end.h"

namespace scorebridge {

// The whole run, from the first dialog to the final wait, and how it ended:
// finished, or ended by a database error, with what to tell of it, or by a
// fatal stop; with both files closed, or the errors of those that could not
// be.
RunEnd main(platform::Platform& platform);

}  // namespace scorebridge
