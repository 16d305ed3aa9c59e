/*
 * Prints the step's heading and succeeds with an empty list; neither connection is used, and a
 * failed print leaves by exception.
 */
#include "main/collection_recovery.h"

#include "main/output.h"

namespace scorebridge {

db::Result<std::vector<std::string>> recover_collections(db::Connection&, db::Connection&,
                                                         platform::Console& console) {
  print(console, "Recovering Collections\n");
  return std::vector<std::string>{};
}

}  // namespace scorebridge
