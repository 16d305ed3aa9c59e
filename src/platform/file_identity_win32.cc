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

// A file of bytes on a disk, not a folder, and not a device, a pipe or a
// console, whose reading may wait for ever.
bool is_regular(HANDLE file, DWORD attributes) {
  return GetFileType(file) == FILE_TYPE_DISK && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// No access asked for, only the file's attributes: this opens a file that
// another program holds open, and changes nothing in it. Links are followed.
HANDLE open_to_ask(const std::wstring& path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::optional<FileIdentity> file_identity(const std::string& path) {
  const std::optional<std::wstring> wide = to_utf16(path);
  if (!wide) return std::nullopt;
  HANDLE file = open_to_ask(*wide);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL got = GetFileInformationByHandle(file, &info);
  const bool regular = got && is_regular(file, info.dwFileAttributes);
  const std::int64_t changed = got ? status_changed(file) : 0;
  CloseHandle(file);
  if (!got) return std::nullopt;
  const FileStamp stamp{(static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                        ticks(info.ftLastWriteTime), changed};
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                      regular, stamp};
}

std::optional<bool> is_regular_file(const std::string& path) {
  const std::optional<std::wstring> wide = to_utf16(path);
  if (!wide) return std::nullopt;
  HANDLE file = open_to_ask(*wide);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<bool> regular;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    regular = false;
  } else if (FILE_BASIC_INFO basic{};
             GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
    regular = is_regular(file, basic.FileAttributes);
  }
  CloseHandle(file);
  return regular;
}

}  // namespace scorebridge::platform
