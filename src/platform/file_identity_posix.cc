/*
 * Each question takes one stat of the path, which follows symbolic links and opens nothing, so a
 * FIFO cannot make it wait.
 */
#include <sys/stat.h>

#include <cstdint>

#include "platform/file_identity.h"

namespace scorebridge::platform {
namespace {

std::int64_t nanoseconds(const struct timespec& time) {
  // Widened before multiplying, as a 32-bit time_t would overflow from 3 s on; 2 s and 5 ns give
  // 2000000005.
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

bool is_regular(const struct stat& info) { return S_ISREG(info.st_mode); }

}  // namespace

std::optional<FileIdentity> file_identity(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  const FileStamp stamp{static_cast<std::uint64_t>(info.st_size), nanoseconds(info.st_mtim),
                        nanoseconds(info.st_ctim)};
  // Inode numbers repeat across file systems, so the device goes with them.
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino), is_regular(info), stamp};
}

std::optional<bool> is_regular_file(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return is_regular(info);
}

}  // namespace scorebridge::platform
