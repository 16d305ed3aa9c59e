#pragma once

#include "db/result.h"
#include "platform/platform.h"

namespace scorebridge {

// The whole run, from the first dialog to the final wait. A database error
// that ends the run comes back; every other early end is a FatalStop.
db::Result<void> main(platform::Platform& platform);

}  // namespace scorebridge
