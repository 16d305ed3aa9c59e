#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace scorebridge::platform {

// When a file's content last changed, as its file system records it: a
// write, a truncation or another file's bytes copied over it in place change
// it, even a copy that sets its modification time back (the status-change
// time moves all the same); reading the file, and so a check's own look at
// it, leaves it as it was (the access time is not part of it).
struct FileStamp {
  std::uint64_t size = 0;
  // In the platform's own units (nanoseconds, or 100 ns on Windows).
  std::int64_t modified = 0;
  std::int64_t status_changed = 0;

  friend bool operator==(const FileStamp& a, const FileStamp& b) {
    return a.size == b.size && a.modified == b.modified && a.status_changed == b.status_changed;
  }
  friend bool operator!=(const FileStamp& a, const FileStamp& b) { return !(a == b); }
};

// Which file a path leads to: two paths with equal identities name one file,
// through a hard link, a symbolic link or another spelling of the path.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  // A file of bytes, not a folder, a device or a pipe; not part of which file it is.
  bool regular = false;
  // Whether that file changed since is another question than which file it
  // is: not part of the comparison either.
  FileStamp stamp;

  friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.volume == b.volume && a.file == b.file;
  }
  friend bool operator!=(const FileIdentity& a, const FileIdentity& b) { return !(a == b); }
};

// Nothing when the file cannot be reached. The identity and the stamp come
// from one look at the file.
std::optional<FileIdentity> file_identity(const std::string& path);

// Whether the path leads (after links) to a regular file, as `regular` says:
// the one answer to that question. Nothing when the path cannot be looked at.
// It asks less of the file than file_identity, so that a device or a pipe
// that tells nothing more of itself is still known for one.
std::optional<bool> is_regular_file(const std::string& path);

}  // namespace scorebridge::platform
