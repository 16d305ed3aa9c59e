#pragma once

namespace scorebridge::text {

// Whether `code_point` has the Unicode property Grapheme_Extend.
bool is_grapheme_extend(char32_t code_point);

// False for the general categories Cc, Cf, Cs, Co, Cn, Zl, Zp and for Zs but
// the space U+0020; true for every other code point.
bool is_printable(char32_t code_point);

}  // namespace scorebridge::text
