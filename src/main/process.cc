/*
 * Runs the program and turns a returned error or a thrown FatalStop into a message and an exit
 * status, while release failures go to standard error.
 */
#include "main/process.h"

#include "db/connection.h"
#include "main/fatal_stop.h"
#include "main/run.h"

namespace scorebridge {
namespace {

// Set before the report is installed, because the callback dereferences it without a test.
platform::Console* error_console = nullptr;

void report_release_failure(std::string_view line) { error_console->write_err(line); }

}  // namespace

int run_process(platform::Platform& platform) {
  error_console = &platform.console;
  db::set_release_report(report_release_failure);
  int status = 0;
  try {
    if (auto result = scorebridge::main(platform); !result) {
      platform.console.write_err("Error: " + result.error().description() + "\n");
      status = 1;
    }
  } catch (const FatalStop& stop) {
    platform.console.write_err(stop.message + "\n");
    status = 101;
  }
  // The report is removed first, so that it cannot run with a null console.
  db::set_release_report(nullptr);
  error_console = nullptr;
  return status;
}

}  // namespace scorebridge
