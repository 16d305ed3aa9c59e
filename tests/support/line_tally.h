#pragma once

#include <string>
#include <vector>

namespace scorebridge::testing {

// Whether the lines of a run that reached its summary account for every item
// it read: each old score gives one line (added, duplicate or lost, a lost
// score's multi-line form counting once, a failed read of the rest counting
// as one), and "Recovered A/B scores" agrees with them; each collection entry
// gives one line naming its collection, or is added, and each collection's
// "A/B" agrees with them. Hands back what does not add up, or nothing.
std::vector<std::string> unaccounted_items(const std::string& out);

}  // namespace scorebridge::testing
