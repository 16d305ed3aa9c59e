/*
 * Throws the message by value, so it outlives the unwound frames.
 */
#include "run/fatal_stop.h"

#include <utility>

namespace scorebridge {

void fatal_stop(Message message) { throw FatalStop{std::move(message)}; }

}  // namespace scorebridge
