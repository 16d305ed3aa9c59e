#pragma once

#include "platform/console.h"
#include "platform/dialog.h"

namespace scorebridge::platform {

// Everything the run needs of the machine; tests hand in their own.
struct Platform {
  Console& console;
  Dialog& dialog;
};

}  // namespace scorebridge::platform
