/*
 * Words a failed close of a SQLite connection as one message ending in the error's description.
 */
#include "run/run_end.h"

namespace scorebridge {

Message close_failure(const db::DatabaseError& error) {
  return Message("Error while closing SQLite connection: ") + error.description();
}

}  // namespace scorebridge
