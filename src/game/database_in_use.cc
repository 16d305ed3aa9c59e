#include "game/database_in_use.h"

#include <optional>

#include "db/sqlite_locks.h"
#include "platform/file_locks.h"

namespace scorebridge::game {
namespace {

using platform::ByteRange;
using platform::HeldLock;

// The database file's lock bytes, and the -shm's write lock.
constexpr ByteRange kFileLocks{db::lock_bytes::kAllFirst, db::lock_bytes::kAllSize};
constexpr ByteRange kWalWriteLock{db::lock_bytes::kWalWrite, 1};

bool in_wal_mode(const std::string& path) { return db::marked_for_wal(path).value_or(false); }

}  // namespace

DatabaseUse use_of_old_database(const std::string& path) {
  // A reader takes the pending byte for an instant, and only shared: an
  // exclusive lock is a writer's (pending, reserved or exclusive).
  if (platform::exclusive_lock_held_without_locking(path, kFileLocks).value_or(false)) {
    return DatabaseUse::Writing;
  }
  if (!in_wal_mode(path)) return DatabaseUse::Free;
  const std::optional<std::string> index = db::wal_index_path(path);
  if (index &&
      platform::exclusive_lock_held_without_locking(*index, kWalWriteLock).value_or(false)) {
    return DatabaseUse::Writing;
  }
  return DatabaseUse::Free;
}

DatabaseUse use_of_new_database(const std::string& path) {
  const HeldLock held = platform::lock_held(path, kFileLocks).value_or(HeldLock::None);
  if (held == HeldLock::Exclusive) return DatabaseUse::Writing;
  const bool wal = in_wal_mode(path);
  // In a rollback journal mode a shared lock lasts one read transaction; in
  // WAL mode every program keeps one while it has the file open.
  if (held == HeldLock::Shared && !wal) return DatabaseUse::Reading;
  if (!wal) return DatabaseUse::Free;
  const std::optional<std::string> index = db::wal_index_path(path);
  if (index &&
      platform::lock_held(*index, kWalWriteLock).value_or(HeldLock::None) != HeldLock::None) {
    return DatabaseUse::Writing;
  }
  return DatabaseUse::Free;
}

}  // namespace scorebridge::game
