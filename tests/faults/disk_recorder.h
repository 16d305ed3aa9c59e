#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace scorebridge::testing {

// One file-system operation that changes what a disk holds.
struct DiskOp {
  enum class Kind { Create, Write, Truncate, Sync, Delete };
  Kind kind = Kind::Write;
  std::string path;
  // Write: where the bytes go; Truncate: the new size.
  std::int64_t offset = 0;
  std::string bytes;
  // Delete: the caller asked for the directory to be synced after it.
  bool sync_directory = false;
  // How much console output had been written when the operation began.
  std::size_t console_position = 0;
};

// A row inserted by a statement that returned in autocommit mode: its
// transaction had committed by the time `ops_before` operations were done.
struct Commit {
  std::size_t ops_before = 0;
  std::string table;
  sqlite3_int64 rowid = 0;
};

// Everything a run did to the files it opened.
struct Recording {
  // Each file's bytes when the run first opened it; none when it did not exist.
  std::map<std::string, std::optional<std::string>> initial;
  std::vector<DiskOp> ops;
  std::vector<Commit> commits;
};

// A file-system layer that wraps the default one and records every write,
// truncate, sync, creation and deletion of a named file, in order, with the
// console position of each, and every commit of an insert. While it lives it
// is SQLite's default, so the product's connections go through it.
class DiskRecorder {
 public:
  // Syncs: whether they reach the real disk. The recording keeps them either
  // way; skipping them only makes the run faster.
  enum class Syncs { Real, Skipped };

  // `console` is the run's captured standard output, or null.
  DiskRecorder(const std::string* console, Syncs syncs);
  ~DiskRecorder();
  DiskRecorder(const DiskRecorder&) = delete;
  DiskRecorder& operator=(const DiskRecorder&) = delete;

  const Recording& recording() const { return recording_; }

  // Called by the file methods.
  void opened(const std::string& path, sqlite3_file* real, bool existed);
  void record(DiskOp op);
  void committed(const std::string& table, sqlite3_int64 rowid);
  bool real_syncs() const { return syncs_ == Syncs::Real; }
  sqlite3_vfs* real() const { return real_; }

 private:
  const std::string* console_;
  Syncs syncs_;
  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  Recording recording_;
};

}  // namespace scorebridge::testing
