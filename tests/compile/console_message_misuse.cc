// Ways to the console that must not compile, one per build: SOUND_USE must
// build, every other section must be refused (see CMakeLists.txt for what
// the compiler must say). Each refused one would put a value on the console
// with its terminal controls raw.

#include <string>
#include <string_view>

#include "platform/console.h"
#include "run/fatal_stop.h"
#include "run/message.h"
#include "run/output.h"

namespace scorebridge::misuse {

#if defined(SOUND_USE)

void report(platform::Console& console, const std::string& path, int count) {
  print(console, "Recovering Scores\n");
  print(console, Message("Lost score for chart \"") + path + "\" not found in new db.\n");
  Message line = "Recovered ";
  line += std::to_string(count);
  print(console, line + " scores\n");
  print_error(console, Message() + path + "\n");
  fatal_stop(Message("No File: ") + std::string_view(path));
}

#elif defined(PRINT_A_STRING)

// The line that made the title change: a stored path glued into a string.
void report(platform::Console& console, const std::string& path) {
  print(console, "Lost score for chart \"" + path + "\" not found in new db.\n");
}

#elif defined(PRINT_A_STRING_VIEW)

void report(platform::Console& console, std::string_view path) { print(console, path); }

#elif defined(PRINT_A_POINTER)

void report(platform::Console& console, const char* path) { print(console, path); }

#elif defined(ERROR_LINE_FROM_A_STRING)

void report(platform::Console& console, const std::string& text) {
  print_error(console, "Error: " + text + "\n");
}

#elif defined(STOP_WITH_A_STRING)

void stop(const std::string& text) { fatal_stop("Failed: " + text); }

#elif defined(MESSAGE_FROM_A_STRING)

Message message(const std::string& text) { return Message(text); }

#endif

}  // namespace scorebridge::misuse
