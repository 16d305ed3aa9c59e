#pragma once

namespace scorebridge::text {

// Whether `code_point` has the Unicode property Grapheme_Extend.
bool is_grapheme_extend(char32_t code_point);

// Whether a new line or paragraph starts after `code_point`: the line break
// classes BK, CR, LF and NL (U+2028 LINE SEPARATOR among them) and the
// bidirectional class B (U+2029 PARAGRAPH SEPARATOR among them).
bool starts_new_line(char32_t code_point);

// False for the general categories Cc, Cf, Cs, Co, Cn, Zl, Zp and for Zs but
// the space U+0020; true for every other code point.
bool is_printable(char32_t code_point);

}  // namespace scorebridge::text
