/*
 * Plays back prepared input and dialog answers while recording what the run does. Console and
 * dialog write to one shared event list, which shows the order of output, reads and dialogs across
 * both.
 */
#include "support/scripted_platform.h"

namespace scorebridge::testing {

platform::IoResult CapturedConsole::write_out(std::string_view text) {
  // Unset means that writes never fail; with 2, the third write fails and leaves no trace in out
  // or events.
  if (writes_before_failure) {
    if (*writes_before_failure == 0) return tl::make_unexpected(std::string("Broken pipe"));
    --*writes_before_failure;
  }
  out += text;
  events.emplace_back(text);
  return {};
}

void CapturedConsole::write_err(std::string_view text) { err += text; }

// Appends to the line and keeps its newline. Once the input is used up it adds nothing, yet still
// succeeds.
platform::IoResult CapturedConsole::read_line(std::string& line) {
  if (read_failure) return tl::make_unexpected(*read_failure);
  while (input_pos_ < input.size()) {
    const char c = input[input_pos_++];
    line += c;
    if (c == '\n') break;
  }
  events.push_back("<read>");
  return {};
}

platform::DialogOutcome ScriptedDialog::select_file(const platform::DialogRequest& request) {
  requests.push_back(request);
  console_.events.push_back("<dialog " + request.filter + ">");
  while (!answers.empty()) {
    platform::DialogOutcome answer = std::move(answers.front());
    answers.pop_front();
    if (answer.kind != platform::DialogOutcome::Kind::Chosen || skip_checks || !request.check) {
      return answer;
    }
    auto refusal = request.check(answer.text);
    if (!refusal) return answer;
    console_.events.push_back("<refused " + answer.text + ">");
    refusals.push_back({answer.text, *refusal});
  }
  // Running out of answers counts as cancelling, so a refused last pick cannot loop forever.
  return platform::DialogOutcome::cancelled();
}

}  // namespace scorebridge::testing
