/*
 * Converts text between UTF-8 and UTF-16 in two passes: the first call measures the result, the
 * second fills a string of that size. Lengths are passed explicitly, so the input needs no
 * terminating null.
 */
#include "platform/utf16_win32.h"

#include <windows.h>

#include <climits>

namespace scorebridge::platform {
namespace {

std::optional<std::wstring> widen(std::string_view utf8, DWORD flags) {
  // MultiByteToWideChar fails on a length of zero, so empty text would otherwise be taken for
  // invalid.
  if (utf8.empty()) return std::wstring();
  // The call takes an int length, which the cast below could not hold for a larger size.
  if (utf8.size() > INT_MAX) return std::nullopt;
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (MultiByteToWideChar(CP_UTF8, flags, utf8.data(), size, wide.data(), length) != length) {
    return std::nullopt;
  }
  return wide;
}

}  // namespace

std::optional<std::wstring> to_utf16(std::string_view utf8) {
  return widen(utf8, MB_ERR_INVALID_CHARS);
}

std::wstring to_utf16_for_display(std::string_view utf8) {
  // Without MB_ERR_INVALID_CHARS each bad sequence turns into U+FFFD.
  return widen(utf8, 0).value_or(std::wstring());
}

std::optional<std::string> to_utf8(std::wstring_view utf16) {
  if (utf16.empty()) return std::string();
  if (utf16.size() > INT_MAX) return std::nullopt;
  const int size = static_cast<int>(utf16.size());
  // WC_ERR_INVALID_CHARS makes an unpaired surrogate fail the call; without it, U+FFFD would
  // silently alter a file name.
  const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), size, nullptr,
                                         0, nullptr, nullptr);
  if (length <= 0) return std::nullopt;
  std::string narrow(static_cast<std::size_t>(length), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), size, narrow.data(), length,
                          nullptr, nullptr) != length) {
    return std::nullopt;
  }
  return narrow;
}

}  // namespace scorebridge::platform
