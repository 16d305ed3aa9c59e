#pragma once

#include <string>
#include <string_view>

namespace scorebridge::text {

// Every printed value that stands in double quotes is quoted here. The two
// forms differ where their lines have always differed: a database's message is
// shown as the terminal needs it, bytes that are not UTF-8 kept visible as
// \x{..}; a score's hash is shown as text, with more escapes, a character
// that is not UTF-8 replaced.

// `text` in double quotes, with quotes and backslashes escaped and every
// terminal control and byte that is no UTF-8 as append_terminal_escaped writes it.
std::string quoted(std::string_view text);

// `text` in double quotes, with \t \r \n \" \' \\ escapes and every
// grapheme-extending or non-printable character as \u{hex}; bytes that are
// not UTF-8 become replacement characters.
std::string quoted_text(std::string_view text);

}  // namespace scorebridge::text
