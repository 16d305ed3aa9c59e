#pragma once

#include <string>
#include <string_view>

#include "run/message.h"
#include "run/score.h"

namespace scorebridge {

// The multi-line form of a score: "Score {", one "    name: value," line per
// field, and a closing "}" without a line break of its own.
Message score_form(const Score& score);

// `text` in double quotes, with \t \r \n \" \' \\ escapes and every
// grapheme-extending or non-printable character as \u{hex}.
std::string quoted_text(std::string_view text);

// The shortest decimal that reads back as `value`, never in exponent form and
// with at least one digit after the point; inf, -inf and NaN as such.
std::string real_text(double value);

}  // namespace scorebridge
