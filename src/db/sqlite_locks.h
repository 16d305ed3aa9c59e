#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace scorebridge::db {

// Where SQLite keeps its locks on a database, the same bytes on every system:
// byte-range locks on the database file, beyond any page it uses, and in WAL
// mode locks on the file beside it whose name ends in -shm.
namespace lock_bytes {

// Held exclusively by a writer that waits for the readers to finish; a
// reader takes it for an instant (shared, on POSIX) on its way to its lock.
constexpr std::uint64_t kPending = 0x40000000;
// Held exclusively by the one writer of a rollback journal mode.
constexpr std::uint64_t kReserved = kPending + 1;
// Held shared by every reader, exclusively by a writer while it changes the file.
constexpr std::uint64_t kSharedFirst = kPending + 2;
constexpr std::uint64_t kSharedSize = 510;
// All of the above, one range.
constexpr std::uint64_t kAllFirst = kPending;
constexpr std::uint64_t kAllSize = kSharedFirst + kSharedSize - kPending;

// In the -shm: the write lock of WAL mode, held exclusively by the one writer.
constexpr std::uint64_t kWalWrite = 120;

}  // namespace lock_bytes

// Whether the database file's header marks WAL mode (bytes 18 and 19 both
// 2), read through the look-only layer (db/look_only_vfs.h): no lock is
// taken, nothing is written and only a regular file is read. Nothing when the
// header cannot be read (no such file, a file shorter than its header, the
// look deadline passed).
std::optional<bool> marked_for_wal(const std::string& path);

// The file that holds WAL mode's locks: the name that SQLite gives the
// database (its full path) followed by -shm; nothing when SQLite cannot name it.
std::optional<std::string> wal_index_path(const std::string& path);

}  // namespace scorebridge::db
