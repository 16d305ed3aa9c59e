// The real program with each dialog answered from a list of picks, each of
// which goes through the dialog's check as a player's pick does:
//
//     scorebridge_checked OLD_PICK... -- NEW_PICK...
//
// The first dialog is offered the picks before "--" in turn until its check
// takes one, the second dialog those after it; a refused pick's sentence is
// written to standard error as "refused PICK: SENTENCE", where the GTK dialog
// shows it, and a dialog whose picks run out is cancelled. It exists for
// comparing what two builds' checks say over the same files
// (scripts/compare-builds); the product itself takes no arguments. It builds
// against the sources of earlier commits too, whose run lived in src/main.
#include <cstdio>
#include <deque>
#include <string>
#include <utility>

#if __has_include("run/process.h")
#include "run/process.h"
#else
#include "main/process.h"
#endif
#include "platform/console.h"
#include "platform/dialog.h"
#include "platform/platform.h"

namespace {

class CheckedDialog : public scorebridge::platform::Dialog {
 public:
  CheckedDialog(std::deque<std::string> old_picks, std::deque<std::string> new_picks) {
    picks_.push_back(std::move(old_picks));
    picks_.push_back(std::move(new_picks));
  }

  scorebridge::platform::DialogOutcome select_file(
      const scorebridge::platform::DialogRequest& request) override {
    if (picks_.empty()) return scorebridge::platform::DialogOutcome::cancelled();
    std::deque<std::string> picks = std::move(picks_.front());
    picks_.pop_front();
    for (std::string& pick : picks) {
      const auto refusal = request.check ? request.check(pick) : std::nullopt;
      if (!refusal) return scorebridge::platform::DialogOutcome::chosen(std::move(pick));
      std::fprintf(stderr, "refused %s: %s\n", pick.c_str(), refusal->c_str());
      std::fflush(stderr);
    }
    return scorebridge::platform::DialogOutcome::cancelled();
  }

 private:
  std::deque<std::deque<std::string>> picks_;
};

}  // namespace

int main(int argc, char** argv) {
  std::deque<std::string> old_picks;
  std::deque<std::string> new_picks;
  bool after_separator = false;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    if (argument == "--" && !after_separator) {
      after_separator = true;
    } else {
      (after_separator ? new_picks : old_picks).push_back(argument);
    }
  }
  if (!after_separator) {
    std::fprintf(stderr, "usage: %s OLD_PICK... -- NEW_PICK...\n", argv[0]);
    return 2;
  }
  auto console = scorebridge::platform::make_console();
  CheckedDialog dialog(std::move(old_picks), std::move(new_picks));
  scorebridge::platform::Platform platform{*console, dialog};
  return scorebridge::run_process(platform);
}
