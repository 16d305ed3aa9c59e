#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/file_access.h"

namespace scorebridge::platform {
namespace {

// The effective user and groups, as open() sees them, not the real ones.
bool allowed(const std::string& path, int mode) {
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

}  // namespace

bool is_special_file(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  return S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ||
         S_ISSOCK(status.st_mode);
}

std::optional<std::string> read_failure(const std::string& path) {
  // A FIFO put in the file's place since it was looked at would make a plain
  // open wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::string(std::strerror(errno));
  ::close(fd);
  return std::nullopt;
}

bool may_write(const std::string& path) { return allowed(path, W_OK); }

bool may_create_files_beside(const std::string& path) {
  // SQLite puts the journal next to the file that a symbolic link leads to.
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                         &std::free);
  if (!real) return false;
  std::string folder(real.get());
  folder.erase(folder.find_last_of('/') + 1);
  return allowed(folder, W_OK | X_OK);
}

}  // namespace scorebridge::platform
