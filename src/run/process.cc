#include "run/process.h"

#include <string>
#include <variant>

#include "db/overloaded.h"
#include "run/output.h"

namespace scorebridge {
namespace {

// Windows closes a console window that it opened for the program alone as
// soon as the program ends: the reason of an early end must stay on screen
// until the player has read it. The answer is not looked at, and a failed
// read ends the wait as well.
void keep_own_window_open(platform::Console& console) {
  if (!console.window_is_own()) return;
  print_error(console, "press return to close this window...\n");
  std::string answer;
  (void)console.read_line(answer);
}

// The error's description, then, where the run knows more, what happened
// and what to do.
Message error_line(const RunFailure& failure) {
  Message line = Message("Error: ") + failure.error.description();
  if (!failure.advice.text().empty()) line += Message("; ") + failure.advice;
  return line + "\n";
}

// The exit status of what ended the run, after its line.
int report_cause(platform::Console& console, const RunEnd& end) {
  return std::visit(db::Overloaded{
                        [](const Finished&) { return 0; },
                        [&console](const RunFailure& failure) {
                          print_error(console, error_line(failure));
                          return 1;
                        },
                        [&console](const FatalStop& stop) {
                          print_error(console, stop.message + "\n");
                          return 101;
                        },
                    },
                    end.cause);
}

}  // namespace

int run_process(platform::Platform& platform, Run run) {
  const RunEnd end = run(platform);
  const int status = report_cause(platform.console, end);
  // What ended the run comes first: a close that failed on its way out never
  // takes its place.
  for (const db::DatabaseError& error : end.unclosed) {
    print_error(platform.console, close_failure(error) + "\n");
  }
  if (status != 0) keep_own_window_open(platform.console);
  return status;
}

}  // namespace scorebridge
