#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace scorebridge::platform {

// Success, or a text that says what went wrong.
using IoResult = base::Result<void, std::string>;

// The process's standard streams. Every text written to standard output is
// out of the process when write_out returns, so a line is visible at once.
class Console {
 public:
  virtual ~Console() = default;

  virtual IoResult write_out(std::string_view text) = 0;
  // Failures are ignored: there is nowhere left to report them.
  virtual void write_err(std::string_view text) = 0;
  // Appends the bytes up to and including the next line break, or up to the
  // end of input, to `line`. End of input appends nothing and is no failure.
  virtual IoResult read_line(std::string& line) = 0;
  // Whether the console window was opened for this program alone, and so
  // closes, with everything it shows, the moment the program ends.
  virtual bool window_is_own() = 0;
};

// The console of the platform this program was built for.
std::unique_ptr<Console> make_console();

}  // namespace scorebridge::platform
