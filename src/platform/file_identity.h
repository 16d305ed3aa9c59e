#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace scorebridge::platform {

// Which file a path leads to: two paths with equal identities name one file,
// through a hard link, a symbolic link or another spelling of the path.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  // A file of bytes, not a folder, a device or a pipe; not part of which file it is.
  bool regular = false;

  friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.volume == b.volume && a.file == b.file;
  }
  friend bool operator!=(const FileIdentity& a, const FileIdentity& b) { return !(a == b); }
};

// Nothing when the file cannot be reached.
std::optional<FileIdentity> file_identity(const std::string& path);

}  // namespace scorebridge::platform
