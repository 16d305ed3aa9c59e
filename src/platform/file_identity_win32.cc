#include <windows.h>

#include "platform/file_identity.h"
#include "platform/utf16_win32.h"

namespace scorebridge::platform {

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
  CloseHandle(file);
  if (!got) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                      on_disk && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0};
}

}  // namespace scorebridge::platform
