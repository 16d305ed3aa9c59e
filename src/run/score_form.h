#pragma once

#include <string>
#include <string_view>

#include "game/score.h"
#include "run/message.h"

namespace scorebridge {

using game::Score;

// The multi-line form of a score: "Score {", one "    name: value," line per
// field, and a closing "}" without a line break of its own.
Message score_form(const Score& score);

// The shortest decimal that reads back as `value`, never in exponent form and
// with at least one digit after the point; inf, -inf and NaN as such.
std::string real_text(double value);

}  // namespace scorebridge
