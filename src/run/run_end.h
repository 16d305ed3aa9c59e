#pragma once

#include <variant>
#include <vector>

#include "db/database_error.h"
#include "run/fatal_stop.h"
#include "run/message.h"
#include "run/run_failure.h"

namespace scorebridge {

// A run that reached the end of its final wait.
struct Finished {};

// How a run ended, as the run hands it to the process entry: what ended it,
// and the error of each of the run's connections that could not be closed on
// its way out, in the order of their closes (the new file's before the
// old's). A run that finished closed both files.
struct RunEnd {
  std::variant<Finished, RunFailure, FatalStop> cause;
  std::vector<db::DatabaseError> unclosed;
};

// What is said of a connection that could not be closed: the words and the
// error's description, without a line break.
Message close_failure(const db::DatabaseError& error);

}  // namespace scorebridge
