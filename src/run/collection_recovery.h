#pragma once

#include <string>
#include <variant>
#include <vector>

#include "base/result.h"

#include "db/connection.h"
#include "db/result.h"
#include "platform/console.h"
#include "run/run_failure.h"

namespace scorebridge {

// A collection name that the old database could not give: no collection is
// looked at then, and the run stops on it.
struct UnreadableCollectionName {
  db::DatabaseError error;
};

// What ends the collections phase before its summary.
using CollectionsEnd = std::variant<RunFailure, UnreadableCollectionName>;

// Copies the old database's collections into the new one, song by song
// through the folder paths, in the order in which the old database lists
// their names; yields one summary line per collection, in that order.
base::Result<std::vector<std::string>, CollectionsEnd> recover_collections(
    db::Connection& old_db, db::Connection& new_db, platform::Console& console);

}  // namespace scorebridge
