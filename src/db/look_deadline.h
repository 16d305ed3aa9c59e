#pragma once

#include <chrono>
#include <optional>

namespace scorebridge::db {

// A time limit on looking at files, for the thread that makes it, while it
// lives. Past it, every read through the look-only file layer
// (db/look_only_vfs.h) fails, and so does every statement of a connection
// that watch_look_deadline (db/look_connection.h) was given. That stops even what a statement
// cannot be interrupted in, such as SQLite rebuilding a huge -wal's index, so a check of a file
// ends in bounded time whatever the file holds. Without one nothing is limited: a run reads through
// the same layer as long as it needs. A limit made inside another keeps the earlier of the two.
class LookDeadline {
 public:
  explicit LookDeadline(std::chrono::steady_clock::duration budget);
  ~LookDeadline();
  LookDeadline(const LookDeadline&) = delete;
  LookDeadline& operator=(const LookDeadline&) = delete;

  // Whether this thread's limit, if it has one, has passed.
  static bool passed();

 private:
  std::optional<std::chrono::steady_clock::time_point> outer_;
};

}  // namespace scorebridge::db
