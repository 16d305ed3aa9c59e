#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_locks.h"

namespace scorebridge::platform {
namespace {

// A descriptor for reading a regular file, opened without waiting.
class ReadDescriptor {
 public:
  explicit ReadDescriptor(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {
    struct stat status {};
    if (fd_ >= 0 && (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode))) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~ReadDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadDescriptor(const ReadDescriptor&) = delete;
  ReadDescriptor& operator=(const ReadDescriptor&) = delete;

  int fd() const { return fd_; }

 private:
  int fd_;
};

// Whether another process holds a lock that would keep out one of `type` on
// the range: F_GETLK only asks, and a process's own locks never conflict.
std::optional<bool> conflicts(int fd, ByteRange range, short type) {
  struct flock query {};
  query.l_type = type;
  query.l_whence = SEEK_SET;
  query.l_start = static_cast<off_t>(range.offset);
  query.l_len = static_cast<off_t>(range.length);
  if (::fcntl(fd, F_GETLK, &query) != 0) return std::nullopt;
  return query.l_type != F_UNLCK;
}

}  // namespace

std::optional<HeldLock> lock_held(const std::string& path, ByteRange range) {
  const ReadDescriptor file(path);
  if (file.fd() < 0) return std::nullopt;
  // A read lock is kept out by exclusive locks alone, a write lock by any.
  const std::optional<bool> exclusive = conflicts(file.fd(), range, F_RDLCK);
  if (!exclusive) return std::nullopt;
  if (*exclusive) return HeldLock::Exclusive;
  const std::optional<bool> any = conflicts(file.fd(), range, F_WRLCK);
  if (!any) return std::nullopt;
  return *any ? HeldLock::Shared : HeldLock::None;
}

std::optional<bool> exclusive_lock_held_without_locking(const std::string& path, ByteRange range) {
  const ReadDescriptor file(path);
  if (file.fd() < 0) return std::nullopt;
  return conflicts(file.fd(), range, F_RDLCK);
}

}  // namespace scorebridge::platform
