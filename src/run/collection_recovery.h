#pragma once

#include <string>
#include <vector>

#include "db/connection.h"
#include "db/result.h"
#include "platform/console.h"

namespace scorebridge {

// Copies the old database's collections into the new one, song by song
// through the folder paths; yields one summary line per collection.
db::Result<std::vector<std::string>> recover_collections(db::Connection& old_db,
                                                         db::Connection& new_db,
                                                         platform::Console& console);

}  // namespace scorebridge
