#pragma once

#include <chrono>

#include "faults/vfs_shim.h"

namespace scorebridge::testing {

// A file-system layer whose every sync takes at least `delay` before it is
// done, as on a disk that really writes: a commit then lasts long enough for
// another process to see the database between two of them, whatever the file
// system under the test (a tmpfs syncs in no time). While it lives it is
// SQLite's default.
class SlowSyncVfs : public VfsShim {
 public:
  explicit SlowSyncVfs(std::chrono::microseconds delay);

  std::chrono::microseconds delay() const { return delay_; }

 private:
  std::chrono::microseconds delay_;
};

}  // namespace scorebridge::testing
