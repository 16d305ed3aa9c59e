/*
 * Decides which database errors stop the run and finds the advice that goes with them.
 * stop_if_run_ends hands back a RunFailure holding the error and its database but no advice;
 * advice_for can later turn that pair into words. For a failure of the new file as a whole, the
 * state of the file on disk is asked first, and the kind of the error counts only when that state
 * explains nothing.
 */
#include "run/run_failure.h"

#include "db/failure_reach.h"
#include "db/file_check.h"
#include "platform/file_access.h"
#include "platform/file_identity.h"

namespace scorebridge {
namespace {

using db::FailureReach;

Message again() { return "run again; what was added stays and the rest is added"; }

Message memory_advice() {
  return Message("the computer ran out of memory: close other programs and ") + again();
}

bool ends_the_run(RunDatabase database, FailureReach reach) {
  switch (reach) {
    case FailureReach::lock:
    case FailureReach::memory:
      return true;
    // Only this reach depends on the database: the same error gives true for new_db and false for
    // old_db.
    case FailureReach::whole_file:
      return database == RunDatabase::new_db;
    case FailureReach::item:
      break;
  }
  return false;
}

// What became of the new database's file, as the system and a look at it tell
// after it failed as a whole: only a file that reads and fails SQLite's check
// is called damaged; one that cannot be reached or read is the drive's doing.
Message new_file_advice(const db::DatabaseError& error, const std::string& new_path) {
  // Presence is tested first, so that a missing file gets words of its own and read_failure is not
  // asked about it.
  const auto identity = platform::file_identity(new_path);
  std::optional<std::string> unread;
  if (!identity) {
    unread = "it is not there any more";
  } else if (auto why = platform::read_failure(new_path)) {
    unread = std::move(why);
  }
  // SQLite's check runs only on a file that is there and can be read. It can still answer
  // unreadable; unread is empty then, and the message below falls back to its fixed words.
  const db::FileCheck check = unread ? db::FileCheck::unreadable : db::check_file(new_path);
  switch (check) {
    case db::FileCheck::unreadable:
      return Message("the new database can no longer be reached or read (") +
             (unread ? *unread : std::string("SQLite cannot read it")) +
             "): its drive went away (unplugged, shut down or out of power), or the file was "
             "moved or deleted; bring the drive and the file back where you picked it and " +
             again();
    case db::FileCheck::damaged:
      return "the new database is damaged: SQLite finds faults in it; go back to your copy of it";
    case db::FileCheck::not_a_database:
      return "the new database's file is no SQLite database now: it is damaged, or another file "
             "took its place; go back to your copy of it";
    // Neither answer explains the failure, so the kind of the error has to.
    case db::FileCheck::sound:
    case db::FileCheck::unknown:
      break;
  }
  switch (db::whole_file_kind(error)) {
    case db::WholeFileKind::full:
      return Message("the new database's drive is full: free space on it and ") + again();
    case db::WholeFileKind::read_only:
      return Message(
                 "the new database can no longer be written: the file, its folder or its drive "
                 "was made read-only; make them writable and ") +
             again();
    case db::WholeFileKind::other:
      break;
  }
  // Only a check that came out sound allows the claim that SQLite finds no fault; after unknown,
  // the last return leaves it out.
  if (check == db::FileCheck::sound) {
    return Message(
               "the new database could not be read or written at that moment, though it reads "
               "and SQLite finds no fault in it now: check its drive and ") +
           again();
  }
  return Message("the new database could not be read or written: check its drive and ") + again();
}

}  // namespace

RunResult<void> stop_if_run_ends(RunDatabase database, const db::DatabaseError& error) {
  if (!ends_the_run(database, db::reach_of(error))) return {};
  return tl::make_unexpected(RunFailure{error, database, {}});
}

RunFailure memory_ran_out() {
  // The advice is set here because no database is named, and advice_for returns nothing for such a
  // failure.
  return RunFailure{db::out_of_memory(), std::nullopt, memory_advice()};
}

Message advice_for(const RunFailure& failure, const std::string& new_path) {
  if (!failure.database) return {};
  const bool on_new = *failure.database == RunDatabase::new_db;
  switch (db::reach_of(failure.error)) {
    case FailureReach::lock:
      return (on_new ? Message("another program, most likely the game, holds the new database")
                     : Message("another program holds the old database")) +
             ": close it and " + again();
    case FailureReach::memory:
      return memory_advice();
    case FailureReach::whole_file:
      // An old_db failure of this reach can still arrive, since on() wraps an error without asking
      // ends_the_run; it gets no advice.
      if (on_new) return new_file_advice(failure.error, new_path);
      break;
    case FailureReach::item:
      break;
  }
  return {};
}

}  // namespace scorebridge
