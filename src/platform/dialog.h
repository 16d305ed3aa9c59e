#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace scorebridge::platform {

struct DialogRequest {
  // File types separated by ";", each a list of extensions separated by ",".
  std::string filter;
  // What the dialog asks for; its window title.
  std::string title;
  // Why a picked file cannot serve, or nothing when it can. A refusal is shown to the
  // player in the dialog, which stays open for another pick.
  std::function<std::optional<std::string>(const std::string& path)> check;
};

struct DialogOutcome {
  enum class Kind { Chosen, Cancelled, Failed };

  Kind kind = Kind::Cancelled;
  // The chosen file's full path (UTF-8) or the failure text.
  std::string text;

  static DialogOutcome chosen(std::string path) { return {Kind::Chosen, std::move(path)}; }
  static DialogOutcome cancelled() { return {Kind::Cancelled, {}}; }
  static DialogOutcome failed(std::string why) { return {Kind::Failed, std::move(why)}; }
};

// The platform's modal file-open dialog, single-file mode, no owner window.
class Dialog {
 public:
  virtual ~Dialog() = default;
  virtual DialogOutcome select_file(const DialogRequest& request) = 0;
};

// The dialog of the platform this program was built for.
std::unique_ptr<Dialog> make_dialog();

}  // namespace scorebridge::platform
