// dialog_text against the console's escape: it shows what the console shows,
// adds only its isolates, marks and break chances, balanced, and nothing it
// shows is a terminal control or a byte that is no UTF-8. dialog_name keeps a
// name that fits whole, and of a longer one its start and its end with an
// ellipsis between, within the longest name as shown.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "text/dialog_text.h"
#include "text/terminal_escape.h"
#include "text/utf8.h"

namespace {

constexpr std::string_view kAdded[] = {"\u2068", "\u2069", "\u200E", "\u200B"};

std::string without_added(std::string text) {
  for (const std::string_view added : kAdded) {
    for (std::size_t at = text.find(added); at != std::string::npos; at = text.find(added, at)) {
      text.erase(at, added.size());
    }
  }
  return text;
}

// Isolates open and close in turn, never nested, and none is left open.
bool isolates_pair_up(std::string_view shown) {
  bool open = false;
  std::size_t pos = 0;
  while (pos < shown.size()) {
    const char32_t cp = scorebridge::text::next_code_point(shown, pos);
    if (cp == 0x2068) {
      if (open) return false;
      open = true;
    } else if (cp == 0x2069) {
      if (!open) return false;
      open = false;
    }
  }
  return !open;
}

std::size_t shown_length(std::string_view name) {
  std::string shown;
  scorebridge::text::append_terminal_escaped(shown, name);
  std::size_t length = 0;
  for (std::size_t pos = 0; pos < shown.size(); ++length) {
    scorebridge::text::next_code_point(shown, pos);
  }
  return length;
}

void check_dialog_name(std::string_view name) {
  namespace text = scorebridge::text;
  constexpr std::string_view kEllipsis = "\u2026";
  const std::string shortened = text::dialog_name(name);
  if (shown_length(name) <= text::kLongestName) {
    FUZZ_CHECK(shortened == name);
    return;
  }
  FUZZ_CHECK(shown_length(shortened) <= text::kLongestName);
  FUZZ_CHECK(text::dialog_name(shortened) == shortened);
  // The start and the end are the name's own bytes, the ellipsis between.
  std::size_t cut = shortened.find(kEllipsis);
  while (cut != std::string::npos) {
    const std::string_view head = std::string_view(shortened).substr(0, cut);
    const std::string_view tail = std::string_view(shortened).substr(cut + kEllipsis.size());
    if (name.substr(0, head.size()) == head && head.size() + tail.size() <= name.size() &&
        name.substr(name.size() - tail.size()) == tail) {
      return;
    }
    cut = shortened.find(kEllipsis, cut + 1);
  }
  // The shortened name is not the name's start and end around an ellipsis.
  FUZZ_CHECK(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace text = scorebridge::text;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string console;
  text::append_terminal_escaped(console, bytes);

  for (const auto isolation :
       {text::NameIsolation::Isolates, text::NameIsolation::LeftToRightMarks}) {
    const std::string shown = text::dialog_text(bytes, isolation);
    FUZZ_CHECK(!text::find_utf8_failure(shown));
    FUZZ_CHECK(without_added(shown) == without_added(console));
    if (isolation == text::NameIsolation::Isolates) FUZZ_CHECK(isolates_pair_up(shown));
  }
  check_dialog_name(bytes);
  return 0;
}
