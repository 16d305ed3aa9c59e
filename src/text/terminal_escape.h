#pragma once

#include <string>
#include <string_view>

namespace scorebridge::text {

// Whether a terminal or a dialog may act on `code_point` instead of showing
// it: the C0 controls, DEL, the C1 controls, the controls that reorder the
// text around them (U+061C, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069),
// and every character that starts a new line or paragraph (U+2028, U+2029),
// which would let a name begin a line of its own or turn the direction of
// the rest of the sentence.
bool is_terminal_control(char32_t code_point);

// Appends `text` so that a terminal shows it and cannot act on it: each
// terminal control as \u{hex} (tab, line feed and carriage return as \t, \n
// and \r), each byte that is no UTF-8 as \x{hex}, everything else as it is.
// What it appends holds nothing that it would change again.
void append_terminal_escaped(std::string& out, std::string_view text);

}  // namespace scorebridge::text
