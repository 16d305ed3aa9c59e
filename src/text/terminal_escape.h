#pragma once

#include <string>
#include <string_view>

namespace scorebridge::text {

// Whether a terminal may act on `code_point` instead of showing it: the C0
// controls, DEL, the C1 controls, and the controls that reorder the text
// around them (U+061C, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069).
bool is_terminal_control(char32_t code_point);

// Appends `text` so that a terminal shows it and cannot act on it: each
// terminal control as \u{hex} (tab, line feed and carriage return as \t, \n
// and \r), each byte that is no UTF-8 as \x{hex}, everything else as it is.
// What it appends holds nothing that it would change again.
void append_terminal_escaped(std::string& out, std::string_view text);

}  // namespace scorebridge::text
