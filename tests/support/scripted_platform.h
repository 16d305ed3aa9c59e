#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dialog.h"
#include "platform/platform.h"

namespace scorebridge::testing {

// A console that keeps what the run writes and feeds it a prepared input.
// `events` interleaves output lines with the dialog requests, in run order.
class CapturedConsole : public platform::Console {
 public:
  std::string out;
  std::string err;
  std::string input;
  std::vector<std::string> events;
  // Writes to standard output fail once this many have succeeded.
  std::optional<int> writes_before_failure;
  std::optional<std::string> read_failure;
  bool own_window = false;

  platform::IoResult write_out(std::string_view text) override;
  void write_err(std::string_view text) override;
  platform::IoResult read_line(std::string& line) override;
  bool window_is_own() override { return own_window; }

 private:
  std::size_t input_pos_ = 0;
};

// A pick that the request's check refused, with its sentence.
struct Refusal {
  std::string path;
  std::string sentence;

  friend bool operator==(const Refusal& a, const Refusal& b) {
    return a.path == b.path && a.sentence == b.sentence;
  }
};

// A dialog that answers from a script and logs each request into the console's events.
// As the real dialogs do, it hands each chosen path to the request's check and,
// when the check refuses it, stays open: the next answer is the next pick in
// the same dialog.
class ScriptedDialog : public platform::Dialog {
 public:
  explicit ScriptedDialog(CapturedConsole& console) : console_(console) {}

  std::deque<platform::DialogOutcome> answers;
  std::vector<platform::DialogRequest> requests;
  std::vector<Refusal> refusals;
  // Lets every pick through unchecked, as when a file changes between the
  // pick and its opening.
  bool skip_checks = false;

  platform::DialogOutcome select_file(const platform::DialogRequest& request) override;

 private:
  CapturedConsole& console_;
};

// A captured console and a scripted dialog, ready to hand to the run.
struct ScriptedPlatform {
  CapturedConsole console;
  ScriptedDialog dialog{console};
  platform::Platform platform{console, dialog};

  void choose(std::string path) {
    dialog.answers.push_back(platform::DialogOutcome::chosen(std::move(path)));
  }
  void cancel() { dialog.answers.push_back(platform::DialogOutcome::cancelled()); }
};

}  // namespace scorebridge::testing
