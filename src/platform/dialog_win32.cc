// windows.h comes first: the shell headers build on it.
#include <windows.h>

#include <shobjidl.h>
#include <wrl/client.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/dialog.h"
#include "platform/file_types.h"
#include "platform/utf16_win32.h"
#include "text/dialog_text.h"

namespace scorebridge::platform {
namespace {

using Microsoft::WRL::ComPtr;

constexpr const char* kComFailed = "Could not initialize COM.";
constexpr const char* kCreateFailed = "Could not create dialog.";
constexpr const char* kFileTypesFailed = "Could not set the dialog's file types.";
constexpr const char* kCheckFailed = "Could not have the dialog check the selected file.";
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

// The file-system path of the dialog's current pick, or why it has none that
// the run could open.
base::Result<std::string, const char*> picked_path(IFileDialog& dialog) {
  ComPtr<IShellItem> item;
  if (FAILED(dialog.GetResult(&item))) return tl::make_unexpected(kNoResult);
  wchar_t* path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) return tl::make_unexpected(kNoPath);
  const ShellText owned_path(path);
  std::optional<std::string> utf8 = to_utf8(owned_path.get());
  if (!utf8) return tl::make_unexpected(kPathNotUnicode);
  return std::move(*utf8);
}

// Over the dialog, as the dialog's own refusals of a pick are: the player
// reads it, closes it and is back in the dialog. A refusal may name files as
// they are; dialog_text keeps them from acting on the sentence or widening
// the box beyond the screen. Marks rather than isolates: the message box has
// been seen to show isolates as boxes (under Wine).
void show_refusal(IFileDialog& dialog, const std::wstring& caption, std::string_view refusal) {
  HWND owner = nullptr;
  ComPtr<IOleWindow> window;
  if (SUCCEEDED(dialog.QueryInterface(IID_PPV_ARGS(&window)))) window->GetWindow(&owner);
  const std::string shown = text::dialog_text(refusal, text::NameIsolation::LeftToRightMarks);
  MessageBoxW(owner, to_utf16_for_display(shown).c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

// Hands each pick to the request's check before the dialog closes, and keeps
// the dialog open on a refusal. The dialog's own checks (a name that does not
// exist, say) have been passed when it is asked.
class PickCheck final : public IFileDialogEvents {
 public:
  explicit PickCheck(const DialogRequest& request)
      : check_(request.check), caption_(to_utf16_for_display(request.title)) {}

  // What the check threw, to be thrown again once the dialog is gone: nothing
  // may cross the dialog's own code on its way out.
  void rethrow_failure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

  IFACEMETHODIMP OnFileOk(IFileDialog* dialog) override {
    try {
      const auto path = picked_path(*dialog);
      // Without a path the dialog closes, and the outcome says what is missing.
      if (!path) return S_OK;
      const std::optional<std::string> refusal = check_(*path);
      if (!refusal) return S_OK;
      show_refusal(*dialog, caption_, *refusal);
      return S_FALSE;
    } catch (...) {
      failure_ = std::current_exception();
      return S_OK;
    }
  }

  // The defaults for everything else.
  IFACEMETHODIMP OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
  IFACEMETHODIMP OnFolderChange(IFileDialog*) override { return S_OK; }
  IFACEMETHODIMP OnSelectionChange(IFileDialog*) override { return S_OK; }
  IFACEMETHODIMP OnShareViolation(IFileDialog*, IShellItem*,
                                  FDE_SHAREVIOLATION_RESPONSE*) override {
    return E_NOTIMPL;
  }
  IFACEMETHODIMP OnTypeChange(IFileDialog*) override { return S_OK; }
  IFACEMETHODIMP OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override {
    return E_NOTIMPL;
  }

  IFACEMETHODIMP QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IFileDialogEvents)) {
      *object = static_cast<IFileDialogEvents*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  IFACEMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  IFACEMETHODIMP_(ULONG) Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  ~PickCheck() = default;

  // Every call comes on the dialog's thread, the apartment's only one.
  ULONG references_ = 1;
  const std::function<std::optional<std::string>(const std::string&)>& check_;
  const std::wstring caption_;
  std::exception_ptr failure_;
};

// The check's place in the dialog's events, for as long as it lives; the
// dialog lets go of it whichever way the dialog ends.
class AdvisedCheck {
 public:
  AdvisedCheck(IFileDialog& dialog, const DialogRequest& request) : dialog_(dialog) {
    check_.Attach(new PickCheck(request));
    if (FAILED(dialog_.Advise(check_.Get(), &cookie_))) check_.Reset();
  }
  ~AdvisedCheck() {
    if (check_) dialog_.Unadvise(cookie_);
  }
  AdvisedCheck(const AdvisedCheck&) = delete;
  AdvisedCheck& operator=(const AdvisedCheck&) = delete;

  bool advised() const { return check_ != nullptr; }
  void rethrow_failure() const {
    if (check_) check_->rethrow_failure();
  }

 private:
  IFileDialog& dialog_;
  ComPtr<PickCheck> check_;
  DWORD cookie_ = 0;
};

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
  if (!request.title.empty()) dialog->SetTitle(to_utf16_for_display(request.title).c_str());

  std::optional<AdvisedCheck> check;
  if (request.check) {
    check.emplace(*dialog.Get(), request);
    // A pick that nothing checks must not reach the run.
    if (!check->advised()) return DialogOutcome::failed(kCheckFailed);
  }

  const HRESULT shown = dialog->Show(nullptr);
  if (check) check->rethrow_failure();
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return DialogOutcome::cancelled();
  if (FAILED(shown)) return DialogOutcome::failed(kShowFailed);

  auto path = picked_path(*dialog.Get());
  if (!path) return DialogOutcome::failed(path.error());
  return DialogOutcome::chosen(std::move(*path));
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
