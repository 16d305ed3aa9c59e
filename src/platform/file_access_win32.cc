#include <windows.h>

#include <vector>

#include "platform/file_access.h"
#include "platform/system_message_win32.h"
#include "platform/utf16_win32.h"

namespace scorebridge::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string system_reason(DWORD code) {
  return system_message(code).value_or("error " + std::to_string(code));
}

// The error of opening `path` with `access`, or ERROR_SUCCESS. The handle is
// closed at once; opening for writing writes nothing.
DWORD open_error(const std::wstring& path, DWORD access, DWORD flags) {
  HANDLE handle =
      CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(handle);
  return ERROR_SUCCESS;
}

// Another program that holds the file without sharing it says nothing about
// what this account may do.
bool allowed(DWORD error) { return error == ERROR_SUCCESS || error == ERROR_SHARING_VIOLATION; }

}  // namespace

bool is_special_file(const std::string& path) {
  const std::optional<std::wstring> wide = to_utf16(path);
  if (!wide) return false;
  // No access asked for: the handle only tells what the name leads to.
  HANDLE handle = CreateFileW(wide->c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

std::optional<std::string> read_failure(const std::string& path) {
  const std::optional<std::wstring> wide = to_utf16(path);
  if (!wide) return system_reason(ERROR_INVALID_NAME);
  const DWORD error = open_error(*wide, GENERIC_READ, FILE_ATTRIBUTE_NORMAL);
  if (allowed(error)) return std::nullopt;
  return system_reason(error);
}

bool may_write(const std::string& path) {
  const std::optional<std::wstring> wide = to_utf16(path);
  if (!wide) return false;
  // The read-only attribute stops every account, whatever the file's rights say.
  const DWORD attributes = GetFileAttributesW(wide->c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return false;
  }
  return allowed(open_error(*wide, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL));
}

bool may_create_files_beside(const std::string& path) {
  const std::optional<std::wstring> wide = to_utf16(path);
  if (!wide) return false;
  const DWORD size = GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
  if (size == 0) return false;
  std::vector<wchar_t> full(size);
  wchar_t* name = nullptr;
  if (GetFullPathNameW(wide->c_str(), size, full.data(), &name) == 0 || name == nullptr)
    return false;
  const std::wstring folder(full.data(), name);
  // The right to add a file to the folder, asked of the folder itself.
  return allowed(open_error(folder, FILE_ADD_FILE, FILE_FLAG_BACKUP_SEMANTICS));
}

}  // namespace scorebridge::platform
