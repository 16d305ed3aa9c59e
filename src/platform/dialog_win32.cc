// windows.h comes first: the shell headers build on it.
#include <windows.h>

#include <shobjidl.h>
#include <wrl/client.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/file_types.h"
#include "platform/utf16_win32.h"

namespace scorebridge::platform {
namespace {

using Microsoft::WRL::ComPtr;

constexpr const char* kComFailed = "Could not initialize COM.";
constexpr const char* kCreateFailed = "Could not create dialog.";
constexpr const char* kFileTypesFailed = "Could not set the dialog's file types.";
constexpr const char* kShowFailed = "File dialog box show failed.";
constexpr const char* kNoResult = "Could not get shell item from dialog.";
constexpr const char* kNoPath = "Could not get file path for selected.";
// Opening the database creates any file that is missing, so a path that cannot
// be carried to UTF-8 unchanged must not be passed on in an altered form.
constexpr const char* kPathNotUnicode =
    "The selected file's path cannot be read as Unicode text. Rename the file and pick it again.";

// COM for the calling thread, single-threaded apartment, for the length of one
// dialog. A thread that already has an apartment of that kind gets S_FALSE and
// must balance it all the same; a failed initialization must not be balanced.
class ComApartment {
 public:
  ComApartment()
      : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  bool ready() const { return SUCCEEDED(result_); }

 private:
  HRESULT result_;
};

struct CoTaskMemFreer {
  void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};
using ShellText = std::unique_ptr<wchar_t, CoTaskMemFreer>;

// The dialog keeps pointers into the texts until it is released, so they live
// as long as the dialog does.
class FileTypeSpecs {
 public:
  explicit FileTypeSpecs(std::string_view filter) {
    for (const FileType& type : file_types(filter)) {
      texts_.push_back(to_utf16_for_display(type.label));
    }
    for (const std::wstring& text : texts_) specs_.push_back({text.c_str(), text.c_str()});
  }

  UINT count() const { return static_cast<UINT>(specs_.size()); }
  const COMDLG_FILTERSPEC* data() const { return specs_.data(); }

 private:
  std::vector<std::wstring> texts_;
  std::vector<COMDLG_FILTERSPEC> specs_;
};

// Opens the dialog in the start path's folder, with the file's name filled in
// when the path names a file. A start path that the shell cannot find is left out.
void set_start_path(IFileOpenDialog& dialog, const std::string& start_path) {
  const std::optional<std::wstring> wide = to_utf16(start_path);
  ComPtr<IShellItem> item;
  if (!wide || FAILED(SHCreateItemFromParsingName(wide->c_str(), nullptr, IID_PPV_ARGS(&item)))) {
    return;
  }
  SFGAOF attributes = 0;
  if (SUCCEEDED(item->GetAttributes(SFGAO_FOLDER, &attributes)) && (attributes & SFGAO_FOLDER)) {
    dialog.SetFolder(item.Get());
    return;
  }
  ComPtr<IShellItem> parent;
  if (SUCCEEDED(item->GetParent(&parent))) dialog.SetFolder(parent.Get());
  wchar_t* name = nullptr;
  if (SUCCEEDED(item->GetDisplayName(SIGDN_PARENTRELATIVEPARSING, &name))) {
    const ShellText owned(name);
    dialog.SetFileName(owned.get());
  }
}

DialogOutcome show_open_dialog(const DialogRequest& request) {
  ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&dialog)))) {
    return DialogOutcome::failed(kCreateFailed);
  }

  const FileTypeSpecs specs(request.filter);
  if (FAILED(dialog->SetFileTypes(specs.count(), specs.data())) ||
      FAILED(dialog->SetFileTypeIndex(1))) {  // 1-based: the first type is in force
    return DialogOutcome::failed(kFileTypesFailed);
  }
  // Single-file mode, and only items with a path in the file system, which is
  // what the database is opened from.
  FILEOPENDIALOGOPTIONS options = 0;
  if (SUCCEEDED(dialog->GetOptions(&options))) {
    dialog->SetOptions((options & ~FOS_ALLOWMULTISELECT) | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST |
                       FOS_PATHMUSTEXIST);
  }
  if (request.start_path) set_start_path(*dialog.Get(), *request.start_path);

  const HRESULT shown = dialog->Show(nullptr);
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return DialogOutcome::cancelled();
  if (FAILED(shown)) return DialogOutcome::failed(kShowFailed);

  ComPtr<IShellItem> item;
  if (FAILED(dialog->GetResult(&item))) return DialogOutcome::failed(kNoResult);
  wchar_t* path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) return DialogOutcome::failed(kNoPath);
  const ShellText owned_path(path);

  std::optional<std::string> utf8 = to_utf8(owned_path.get());
  if (!utf8) return DialogOutcome::failed(kPathNotUnicode);
  return DialogOutcome::chosen(std::move(*utf8));
}

class ShellOpenDialog : public Dialog {
 public:
  DialogOutcome select_file(const DialogRequest& request) override {
    // Every COM object of the dialog is released inside show_open_dialog, before
    // the apartment is.
    const ComApartment apartment;
    if (!apartment.ready()) return DialogOutcome::failed(kComFailed);
    return show_open_dialog(request);
  }
};

}  // namespace

std::unique_ptr<Dialog> make_dialog() { return std::make_unique<ShellOpenDialog>(); }

}  // namespace scorebridge::platform
