#pragma once

#include <string>

namespace scorebridge {

// The shortest decimal that reads back as the finite `value`, in the exponent
// form of std::to_chars' scientific format: "-d.ddde+XX", "0e+00".
std::string shortest_scientific(double value);

}  // namespace scorebridge
