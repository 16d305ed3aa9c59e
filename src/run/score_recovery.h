#pragma once

#include <cstdint>

#include "db/connection.h"
#include "platform/console.h"
#include "run/run_failure.h"

namespace scorebridge {

struct ScoreCounts {
  std::int32_t scores_added = 0;
  std::int32_t rows_seen = 0;
};

// Copies every old score whose chart the new database has and that it does
// not hold yet; reports each added, duplicate and lost score on `console`.
// A failure that ends the run ends it right after the line of its score.
RunResult<ScoreCounts> recover_scores(db::Connection& old_db, db::Connection& new_db,
                                      platform::Console& console);

}  // namespace scorebridge
