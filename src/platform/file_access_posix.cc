#include <fcntl.h>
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

std::optional<std::string> read_failure(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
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
