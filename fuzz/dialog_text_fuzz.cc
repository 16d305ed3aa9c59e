// dialog_text against the console's escape: it shows what the console shows,
// adds only its isolates, marks and break chances, balanced, and nothing it
// shows is a terminal control or a byte that is no UTF-8.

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
  return 0;
}
