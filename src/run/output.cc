/*
 * Passes a message's already escaped text to the console.
 */
#include "run/output.h"

#include "run/fatal_stop.h"

namespace scorebridge {

void print(platform::Console& console, const Message& message) {
  // A failure throws out of the caller, so nothing after it runs.
  if (auto written = console.write_out(message.text()); !written) {
    fatal_stop(Message("Could not write to standard output: ") + written.error());
  }
}

void print_error(platform::Console& console, const Message& message) {
  console.write_err(message.text());
}

}  // namespace scorebridge
