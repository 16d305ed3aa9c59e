/*
 * Builds the console and dialog and returns the run's status.
 */
#include "platform/console.h"
#include "platform/dialog.h"
#include "platform/platform.h"
#include "run/process.h"

// The process entry; arguments are ignored.
int main() {
  // Both live here until the run has returned.
  auto console = scorebridge::platform::make_console();
  auto dialog = scorebridge::platform::make_dialog();
  scorebridge::platform::Platform platform{*console, *dialog};
  return scorebridge::run_process(platform);
}
