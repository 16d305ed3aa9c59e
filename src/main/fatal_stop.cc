/*
 * Throws the message as a FatalStop, so control never returns to the caller.
 */
#include "main/fatal_stop.h"

namespace scorebridge {

void fatal_stop(std::string message) { throw FatalStop{std::move(message)}; }

}  // namespace scorebridge
