#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/result.h"

struct sqlite3;
struct sqlite3_vfs;

namespace scorebridge::db {

// One open database handle on one file. Its owner closes it and hears how the
// close went; discarding one that is still open closes it silently, and one
// that cannot be closed then goes once its last statement is gone.
class Connection {
 public:
  // Opens read-write, with URI names and no mutex of its own, a 5000 ms busy
  // timeout and extended result codes. A missing file is not created.
  static Result<Connection> open(std::string path);

  // Opens `uri` (SQLite's URI form) only for reading, through the look-only
  // file layer (db/look_only_vfs.h): no lock is taken or waited for, nothing
  // is written to the file or beside it, and temporary tables stay in memory.
  // For looking at a file that must stay as it was.
  static Result<Connection> open_to_look(std::string uri);

  // Opens `uri` only for reading through the same layer, but with the file's
  // shared lock taken while it is read and waited for as `open` waits (see
  // look_only_vfs_with_shared_lock): a writer in a rollback journal mode
  // cannot change the pages under the reads. Nothing is written to the file
  // or beside it. For reading a file that must stay as it was.
  static Result<Connection> open_to_read(std::string uri);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  bool is_open() const { return db_ != nullptr; }

  // From now on, closing leaves a WAL-mode file's journal as it is instead of
  // folding it into the file: for a database that must stay as it was found.
  Result<void> skip_checkpoint_on_close();

  // For the connection that writes: every commit that returns is on the disk,
  // whatever the file system does with a deleted file until its folder is
  // synced, at one sync a commit where it can. A file in the rollback journal
  // mode is taken into WAL mode for the run (synchronous FULL), unless the
  // -shm cannot be made and mapped beside it or another connection holds it;
  // then its journal is kept between commits (a commit zeroes its header and
  // syncs it, synchronous EXTRA). Closing puts the rollback journal mode back
  // and leaves nothing beside the file, as the game has it; so does the next
  // run for a file that a run which did not end left in WAL mode. A file that
  // the game keeps in WAL mode stays in it. The page cache holds a heavy
  // player's whole library (64 MiB).
  Result<void> make_commits_durable();

  // From now on a lock that another program holds fails a statement at once
  // instead of being waited for: for closing after a lock already waited for
  // in vain.
  void stop_waiting_for_locks();

  // Called by the layer before a statement that writes, outside a
  // transaction: after make_commits_durable, the first takes the file into
  // WAL mode or keeps its journal, and may fail as such a statement would;
  // in WAL mode, each fails once the file's name no longer leads to it.
  Result<void> journal_for_writing();

  // On failure the connection stays open and usable; closing a closed one succeeds.
  Result<void> close();

 private:
  // The raw handle belongs to the access layer alone; its sources reach it
  // through ConnectionAccess (db/connection_access.h).
  friend class ConnectionAccess;
  explicit Connection(sqlite3* db) : db_(db) {}
  static Result<Connection> open_read_only(std::string uri, const char* vfs, int busy_timeout_ms);
  static Result<Connection> open_with(std::string path, int flags, int busy_timeout_ms,
                                      const char* vfs = nullptr);
  void release() noexcept;
  void put_journal_back() noexcept;
  Result<void> still_where_it_was() const;
  sqlite3_vfs* file_layer() const;
  std::string run_mark() const;
  bool run_mark_exists() const;
  bool make_run_mark() const;
  void remove_run_mark() const;
  Result<bool> take_wal_for_the_run();
  bool shared_memory_maps();

  // How the run journals the file, to be undone when the connection closes.
  enum class RunJournal {
    AsFound,
    Undecided,  // in the rollback journal mode, until the first write
    Kept,       // the rollback journal kept between commits (PERSIST)
    Wal,        // WAL mode for the run, or left by a run that did not end
  };

  sqlite3* db_ = nullptr;
  RunJournal journal_ = RunJournal::AsFound;
};


}  // namespace scorebridge::db
