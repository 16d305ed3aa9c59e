#pragma once

#include <string_view>

#include "platform/console.h"

namespace scorebridge {

// Writes a message to standard output; a failed write is a fatal stop.
void print(platform::Console& console, std::string_view text);

}  // namespace scorebridge
