#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/result.h"
#include "db/result.h"
#include "run/message.h"

namespace scorebridge {

// Which of the run's two databases a statement ran on.
enum class RunDatabase { old_db, new_db };

// A database error that ends the run: the database it came from, where the
// run knows it, and what the "Error:" line says after the error's
// description: what happened and what to do (empty where there is nothing
// more to say than the description).
struct RunFailure {
  db::DatabaseError error;
  std::optional<RunDatabase> database;
  Message advice;
};

template <class T>
using RunResult = base::Result<T, RunFailure>;

// `result` with the database it came from.
template <class T>
RunResult<T> on(RunDatabase database, db::Result<T> result) {
  if (!result) return tl::make_unexpected(RunFailure{std::move(result).error(), database, {}});
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

// The one decision of what ends the run: a lock held past the busy wait or
// memory run out, on either database; a failure of the new database as a
// whole. Hands such an error back for SB_TRY once the item's line is out;
// success otherwise, and the item alone is lost. A failure of the old
// database as a whole costs only what cannot be read: the run carries what
// it can of a damaged backup.
RunResult<void> stop_if_run_ends(RunDatabase database, const db::DatabaseError& error);

// The end of a run whose memory ran out outside SQLite, told as SQLite's own
// running out is.
RunFailure memory_ran_out();

// The words after the description of a failure that ended the run, looking
// at the new database's file at `new_path` after a failure of it as a whole,
// once the run's connections are closed.
Message advice_for(const RunFailure& failure, const std::string& new_path);

}  // namespace scorebridge
