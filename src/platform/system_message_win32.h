#pragma once

#include <optional>
#include <string>

namespace scorebridge::platform {

// Windows' own words for a system error code (a DWORD), without the line
// break and the full stop they end with; nothing when Windows has none that
// can be shown.
std::optional<std::string> system_message(unsigned long code);

}  // namespace scorebridge::platform
