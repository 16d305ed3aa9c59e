#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace scorebridge::platform {

// Text as Windows' wide-character calls take and give it (UTF-16).

// Nothing when `utf8` is not valid UTF-8.
std::optional<std::wstring> to_utf16(std::string_view utf8);

// Every invalid UTF-8 sequence becomes U+FFFD: for text that is only shown.
std::wstring to_utf16_for_display(std::string_view utf8);

// Nothing when `utf16` is not valid UTF-16 (an unpaired surrogate), which
// Windows file names may contain.
std::optional<std::string> to_utf8(std::wstring_view utf16);

}  // namespace scorebridge::platform
