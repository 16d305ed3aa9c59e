#include "main/score_recovery.h"

#include "main/output.h"

namespace scorebridge {

db::Result<ScoreCounts> recover_scores(db::Connection&, db::Connection&,
                                       platform::Console& console) {
  print(console, "Recovering Scores\n");
  return ScoreCounts{};
}

}  // namespace scorebridge
