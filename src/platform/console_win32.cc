#include <windows.h>

#include <algorithm>

#include "platform/byte_stream.h"
#include "platform/console.h"
#include "platform/console_window_win32.h"
#include "platform/system_message_win32.h"
#include "platform/utf16_win32.h"

namespace scorebridge::platform {
namespace {

// Console writes stay well below the size that older consoles refuse in one call.
constexpr std::size_t kConsoleChunk = 8192;
// Ctrl+Z at the start of a console line ends the input, as the C runtime reads it.
constexpr wchar_t kConsoleEndOfInput = 0x1A;

std::string describe_error(DWORD error) {
  return system_message(error).value_or("Windows error") + " (" + std::to_string(error) + ")";
}

tl::unexpected<std::string> last_error() {
  return tl::make_unexpected(describe_error(GetLastError()));
}

std::optional<HANDLE> std_handle(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return std::nullopt;
  return handle;
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// A console shows UTF-16, whatever its code page: the text is converted and
// written as characters, so nothing turns into mojibake and the code page that
// the user's console window had stays as it was.
IoResult write_console(HANDLE console, std::string_view text) {
  const std::wstring wide = to_utf16_for_display(text);
  return write_all(
      std::wstring_view(wide), [console](const wchar_t* data, std::size_t size) -> WriteCount {
        std::size_t chunk = std::min(size, kConsoleChunk);
        // Both halves of a surrogate pair go in the same call.
        if (chunk < size && IS_HIGH_SURROGATE(data[chunk - 1])) --chunk;
        DWORD written = 0;
        if (!WriteConsoleW(console, data, static_cast<DWORD>(chunk), &written, nullptr)) {
          return last_error();
        }
        return written;
      });
}

// Files and pipes get the bytes unchanged: "\n" stays "\n".
IoResult write_file(HANDLE file, std::string_view text) {
  return write_all(text, [file](const char* data, std::size_t size) -> WriteCount {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
    if (!WriteFile(file, data, chunk, &written, nullptr)) return last_error();
    return written;
  });
}

// What a standard handle is stays so while the program writes to it, and
// asking costs a call into the system for every line printed (under Wine, a
// round trip to its server): the answer is kept for the last handle asked
// about, and asked again for any other.
bool is_console_output(HANDLE handle) {
  static HANDLE known = nullptr;
  static bool console = false;
  if (handle != known) {
    console = is_console(handle);
    known = handle;
  }
  return console;
}

IoResult write_std(DWORD which, std::string_view text) {
  const std::optional<HANDLE> handle = std_handle(which);
  if (!handle) return tl::make_unexpected(std::string("the stream is not open"));
  return is_console_output(*handle) ? write_console(*handle, text) : write_file(*handle, text);
}

// Reads a console line as the user typed it, in UTF-16, one unit at a time so
// that a line typed ahead stays for a later read. The console ends a line
// with "\r\n"; it is handed on as "\n", as from any other stream.
IoResult append_console_line(HANDLE console, std::string& line) {
  std::wstring wide;
  while (true) {
    wchar_t unit = 0;
    DWORD got = 0;
    if (!ReadConsoleW(console, &unit, 1, &got, nullptr)) return last_error();
    if (got == 0) break;
    if (unit == kConsoleEndOfInput && wide.empty()) return {};
    if (unit == L'\n') {
      if (!wide.empty() && wide.back() == L'\r') wide.pop_back();
      wide += L'\n';
      break;
    }
    wide += unit;
  }
  std::optional<std::string> utf8 = to_utf8(wide);
  if (!utf8) return tl::make_unexpected(std::string("the console input is not valid Unicode text"));
  line += *utf8;
  return {};
}

IoResult append_file_line(HANDLE file, std::string& line) {
  return append_line(line, [file]() -> ByteRead {
    char c = 0;
    DWORD got = 0;
    if (!ReadFile(file, &c, 1, &got, nullptr)) {
      const DWORD error = GetLastError();
      // A pipe whose writer has gone is the end of the input.
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return std::nullopt;
      return tl::make_unexpected(describe_error(error));
    }
    if (got == 0) return std::nullopt;
    return c;
  });
}

class WindowsConsole : public Console {
 public:
  IoResult write_out(std::string_view text) override { return write_std(STD_OUTPUT_HANDLE, text); }

  void write_err(std::string_view text) override { (void)write_std(STD_ERROR_HANDLE, text); }

  IoResult read_line(std::string& line) override {
    const std::optional<HANDLE> input = std_handle(STD_INPUT_HANDLE);
    if (!input) return tl::make_unexpected(std::string("standard input is not open"));
    return is_console(*input) ? append_console_line(*input, line) : append_file_line(*input, line);
  }

  bool window_is_own() override {
    // Room for two is enough to tell one from more: the call gives the full
    // count whatever room it has.
    DWORD processes[2] = {};
    return console_window_is_own(GetConsoleProcessList(processes, 2));
  }
};

}  // namespace

std::unique_ptr<Console> make_console() { return std::make_unique<WindowsConsole>(); }

}  // namespace scorebridge::platform
