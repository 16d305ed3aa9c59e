/*
 * Windows allocates the message, a view trims its end, and what remains is returned as UTF-8.
 */
#include "platform/system_message_win32.h"

#include <windows.h>

#include <string_view>

#include "platform/utf16_win32.h"

namespace scorebridge::platform {

std::optional<std::string> system_message(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring_view wide = length > 0 ? std::wstring_view(text, length) : std::wstring_view();
  // "Access is denied." followed by CR LF loses three characters.
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.' ||
                           wide.back() == L' ')) {
    wide.remove_suffix(1);
  }
  std::optional<std::string> message;
  if (!wide.empty()) message = to_utf8(wide);
  // Freed only after the conversion, because `wide` points into it; a failed call leaves it null,
  // which LocalFree accepts.
  LocalFree(text);
  return message;
}

}  // namespace scorebridge::platform
