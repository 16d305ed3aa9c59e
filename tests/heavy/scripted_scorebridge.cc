// The real program with its dialog answered in advance: scorebridge_scripted
// OLD NEW runs exactly what the product runs, on the real POSIX console, as
// if the user had picked OLD in the first dialog and NEW in the second. It
// exists for tests and benchmarks that need a whole process (to kill it, to
// lock its files from outside, to measure it); the product itself takes no
// arguments. Built with SCOREBRIDGE_SLOW_SYNC_US, every sync of the run takes
// at least that many microseconds, as on a disk that really writes.
#include <cstdio>
#include <deque>
#include <string>

#include "platform/console.h"
#include "platform/dialog.h"
#include "platform/platform.h"
#include "run/process.h"
#ifdef SCOREBRIDGE_SLOW_SYNC_US
#include "faults/slow_sync_vfs.h"
#endif

namespace {

class AnsweredDialog : public scorebridge::platform::Dialog {
 public:
  explicit AnsweredDialog(std::deque<std::string> paths) : paths_(std::move(paths)) {}

  scorebridge::platform::DialogOutcome select_file(
      const scorebridge::platform::DialogRequest&) override {
    if (paths_.empty()) return scorebridge::platform::DialogOutcome::cancelled();
    std::string path = std::move(paths_.front());
    paths_.pop_front();
    return scorebridge::platform::DialogOutcome::chosen(std::move(path));
  }

 private:
  std::deque<std::string> paths_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OLD_DB NEW_DB\n", argv[0]);
    return 2;
  }
#ifdef SCOREBRIDGE_SLOW_SYNC_US
  static scorebridge::testing::SlowSyncVfs slow_disk{
      std::chrono::microseconds(SCOREBRIDGE_SLOW_SYNC_US)};
#endif
  auto console = scorebridge::platform::make_console();
  AnsweredDialog dialog({argv[1], argv[2]});
  scorebridge::platform::Platform platform{*console, dialog};
  return scorebridge::run_process(platform);
}
