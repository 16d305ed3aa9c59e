#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "faults/vfs_shim.h"

namespace scorebridge::testing {

// What an injected failure looks like to SQLite, and which file operations it
// can hit: an I/O error hits reads, writes, syncs and locks (each with its own
// extended code), a full disk hits writes, a foreign lock hits lock requests.
enum class Fault { IoError, DiskFull, Busy };

// A file-system layer that wraps the default one and fails a chosen file
// operation. While it lives it is SQLite's default, so every connection that
// opens without naming a layer, the product's included, goes through it.
// Sleeping is virtual: the busy handler's waits return at once but are added
// up, so a lock held "for more than 5000 ms" costs no real time.
class FaultVfs : public VfsShim {
 public:
  FaultVfs();

  enum class Op { Read, Write, Truncate, Sync, Lock, Unlock, Delete };

  // From now on, counts the operations that `fault` can hit (or only those
  // of kind `only`) and fails the `k`-th of them (1-based), and with
  // `persistent` every later one too.
  void arm(Fault fault, std::int64_t k, bool persistent, std::optional<Op> only = std::nullopt);
  // Counts nothing and fails nothing.
  void disarm();

  // Operations counted since arm().
  std::int64_t operations() const { return operations_; }
  // Operations failed since arm().
  std::int64_t failures() const { return failures_; }
  // The kind of the first operation failed since arm(), if any.
  std::optional<Op> first_failed() const { return first_failed_; }
  // Files opened through this layer and not closed yet.
  int open_files() const { return open_files_; }
  // Microseconds that SQLite asked to sleep since arm().
  std::int64_t slept_us() const { return slept_us_; }

  // Called by the file methods: the code to return instead of doing `op`, or
  // SQLITE_OK to let it through.
  int inject(Op op);
  void file_opened() { ++open_files_; }
  void file_closed() { --open_files_; }
  void slept(int us) { slept_us_ += us; }

 private:
  bool armed_ = false;
  Fault fault_ = Fault::IoError;
  std::int64_t k_ = std::numeric_limits<std::int64_t>::max();
  bool persistent_ = false;
  std::optional<Op> only_;
  std::int64_t operations_ = 0;
  std::int64_t failures_ = 0;
  std::optional<Op> first_failed_;
  int open_files_ = 0;
  std::int64_t slept_us_ = 0;
};

// The process's one fault layer, registered as the default on first use.
FaultVfs& fault_vfs();

}  // namespace scorebridge::testing
