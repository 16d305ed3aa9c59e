/*
 * Turns a failed console write into a thrown FatalStop, so callers of print have no result to
 * check.
 */
#include "main/output.h"

#include <string>

#include "main/fatal_stop.h"

namespace scorebridge {

void print(platform::Console& console, std::string_view text) {
  if (auto written = console.write_out(text); !written) {
    fatal_stop("Could not write to standard output: " + written.error());
  }
}

}  // namespace scorebridge
