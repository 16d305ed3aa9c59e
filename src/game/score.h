#pragma once

#include <cstdint>
#include <string>

namespace scorebridge::game {

// One score on its way from the old database to the new one, under the hash
// of its chart in the new database. Fields in the order of its printed form.
struct Score {
  std::string hash;
  std::uint32_t score = 0;
  std::uint32_t crit = 0;
  std::uint32_t near = 0;
  std::uint32_t miss = 0;
  double gauge = 0.0;
  std::uint32_t gameflags = 0;
  std::int64_t timestamp = 0;
};

}  // namespace scorebridge::game
