#include <windows.h>

#include <cstdint>

#include "platform/file_identity.h"
#include "platform/utf16_win32.h"

namespace scorebridge::platform {
namespace {

std::int64_t ticks(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime);
}

// The time of the file's last change of any kind. A copy over the file keeps
// the last-write time of the file copied from (CopyFile, Explorer), so that
// time alone does not tell; 0 where the file system keeps none (FAT).
std::int64_t status_changed(HANDLE file) {
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) return 0;
  return basic.ChangeTime.QuadPart;
}

}  // namespace

std::optional<FileIdentity> file_identity(const std::string& path) {
  const std::optional<std::wstring> wide = to_utf16(path);
  if (!wide) return std::nullopt;
  // No access asked for, only the file's attributes: this opens a file that
  // another program holds open, and changes nothing in it. Links are followed.
  HANDLE file =
      CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL got = GetFileInformationByHandle(file, &info);
  const bool on_disk = GetFileType(file) == FILE_TYPE_DISK;
  const std::int64_t changed = got ? status_changed(file) : 0;
  CloseHandle(file);
  if (!got) return std::nullopt;
  const FileStamp stamp{(static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                        ticks(info.ftLastWriteTime), changed};
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                      on_disk && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0, stamp};
}

}  // namespace scorebridge::platform
