#include <windows.h>

#include <vector>

#include "platform/file_locks.h"
#include "platform/utf16_win32.h"

namespace scorebridge::platform {
namespace {

// A handle for reading a file on a disk, shared with every other program.
class ReadHandle {
 public:
  explicit ReadHandle(const std::string& path) {
    const std::optional<std::wstring> wide = to_utf16(path);
    if (!wide) return;
    handle_ = CreateFileW(wide->c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A pipe or a device holds no locks, and reading one may wait.
    if (handle_ != INVALID_HANDLE_VALUE && GetFileType(handle_) != FILE_TYPE_DISK) {
      CloseHandle(handle_);
      handle_ = INVALID_HANDLE_VALUE;
    }
  }
  ~ReadHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  ReadHandle(const ReadHandle&) = delete;
  ReadHandle& operator=(const ReadHandle&) = delete;

  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED place{};
  place.Offset = static_cast<DWORD>(offset);
  place.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return place;
}

// Whether another program's lock keeps out a lock of this kind on the range;
// one that is granted is given back at once.
std::optional<bool> kept_out(HANDLE handle, ByteRange range, DWORD kind) {
  OVERLAPPED place = at(range.offset);
  const DWORD low = static_cast<DWORD>(range.length);
  const DWORD high = static_cast<DWORD>(range.length >> 32);
  if (LockFileEx(handle, kind | LOCKFILE_FAIL_IMMEDIATELY, 0, low, high, &place)) {
    place = at(range.offset);
    UnlockFileEx(handle, 0, low, high, &place);
    return false;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return true;
  return std::nullopt;
}

}  // namespace

std::optional<HeldLock> lock_held(const std::string& path, ByteRange range) {
  const ReadHandle file(path);
  if (file.get() == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::optional<bool> exclusive = kept_out(file.get(), range, 0);
  if (!exclusive) return std::nullopt;
  if (*exclusive) return HeldLock::Exclusive;
  const std::optional<bool> any = kept_out(file.get(), range, LOCKFILE_EXCLUSIVE_LOCK);
  if (!any) return std::nullopt;
  return *any ? HeldLock::Shared : HeldLock::None;
}

std::optional<bool> exclusive_lock_held_without_locking(const std::string& path, ByteRange range) {
  const ReadHandle file(path);
  if (file.get() == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<char> bytes(static_cast<std::size_t>(range.length));
  OVERLAPPED place = at(range.offset);
  DWORD read = 0;
  if (ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, &place)) {
    return false;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION) return true;
  // The end of the file came before any lock that conflicted.
  if (error == ERROR_HANDLE_EOF) return false;
  return std::nullopt;
}

}  // namespace scorebridge::platform
