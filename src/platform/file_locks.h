#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace scorebridge::platform {

// Which locks other programs hold on bytes of a file: byte-range locks, which
// both POSIX systems (fcntl) and Windows (LockFileEx) keep per range of bytes,
// the bytes need not lie within the file. Each question opens the file for
// reading only, never waits (not for a lock, nor for a FIFO's writer: only a
// regular file is asked about), and answers nothing when it cannot be told (no
// such file, a file system without locks).
//
// On POSIX systems closing a file gives back every lock that this process
// holds on it, by whichever descriptor: ask only while this process holds
// none, as the dialogs' checks do before any database is opened.

struct ByteRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// The strongest lock that another program holds on any byte of a range.
enum class HeldLock { None, Shared, Exclusive };

// Asks about every kind of lock. POSIX asks the system and takes no lock.
// Windows has no such question: it tries the lock that a holder would keep
// out (a shared one, then an exclusive one), failing at once, and gives each
// back at once; for that instant another program is kept from the range.
std::optional<HeldLock> lock_held(const std::string& path, ByteRange range);

// Whether another program holds an exclusive lock on any byte of the range,
// found without taking any lock. POSIX asks the system. Windows' locks are
// mandatory: a read of a range that another program holds exclusively fails,
// so the bytes are read (Wine lets such reads through, so there the answer is
// always no).
std::optional<bool> exclusive_lock_held_without_locking(const std::string& path, ByteRange range);

}  // namespace scorebridge::platform
