#include "run/process.h"

#include <exception>
#include <string>
#include <vector>

#include "db/connection.h"
#include "run/fatal_stop.h"
#include "run/output.h"

namespace scorebridge {
namespace {

platform::Console* error_console = nullptr;
// Lines of the connections released while a stop unwinds, held until the
// stop's own message is out.
std::vector<Message> held_release_lines;
bool stopped_by_release = false;

Message release_line(const db::DatabaseError& error) {
  return Message(db::kCloseFailure) + error.description() + "\n";
}

void report_release_failure(const db::DatabaseError& error) {
  if (std::uncaught_exceptions() > 0) {
    held_release_lines.push_back(release_line(error));
    return;
  }
  // Outside a stop, the failed release is the fatal stop, and its message is
  // this very line. A destructor cannot end the run: the stop takes effect
  // when the run returns, which is where its connections are discarded.
  print_error(*error_console, release_line(error));
  stopped_by_release = true;
}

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

}  // namespace

int run_process(platform::Platform& platform, Run run) {
  error_console = &platform.console;
  held_release_lines.clear();
  stopped_by_release = false;
  db::set_release_report(report_release_failure);
  int status = 0;
  try {
    const RunResult<void> result = run(platform);
    if (stopped_by_release) {
      status = 101;
    } else if (!result) {
      print_error(platform.console, error_line(result.error()));
      status = 1;
    }
  } catch (const FatalStop& stop) {
    print_error(platform.console, stop.message + "\n");
    for (const Message& line : held_release_lines) print_error(platform.console, line);
    status = 101;
  }
  if (status != 0) keep_own_window_open(platform.console);
  db::set_release_report(nullptr);
  held_release_lines.clear();
  error_console = nullptr;
  return status;
}

}  // namespace scorebridge
