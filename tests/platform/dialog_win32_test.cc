#include "platform/dialog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/utf16_win32.h"
#include "support/test_db.h"
#include "text/dialog_text.h"

namespace scorebridge::platform {
namespace {

using testing::TempDir;

// A thread whose COM is already a multi-threaded apartment cannot get the
// single-threaded one that the dialog needs: that is the COM failure, and the
// thread's own COM must be left exactly as it was.
TEST(ShellDialog, ReportsComThatCannotBePreparedAndLeavesItAlone) {
  DialogOutcome outcome;
  HRESULT after = E_FAIL;
  std::thread thread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    outcome = make_dialog()->select_file({"db,bak", "", nullptr});
    // S_FALSE: the thread's apartment is still there, not released by the dialog.
    after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CoUninitialize();
    CoUninitialize();
  });
  thread.join();
  EXPECT_EQ(outcome.kind, DialogOutcome::Kind::Failed);
  EXPECT_EQ(outcome.text, "Could not initialize COM.");
  EXPECT_EQ(after, S_FALSE);
}

std::wstring window_text(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring class_name(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::vector<HWND> children_of_class(HWND parent, const std::wstring& wanted) {
  struct Search {
    const std::wstring& wanted;
    std::vector<HWND> found;
  } search{wanted, {}};
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM param) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(param);
        if (class_name(child) == s.wanted) s.found.push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The dialog's paths come back with the separators of Windows.
std::string windows_form(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// Made through the wide-character call: a narrow one would take the path in
// the machine's code page, not as UTF-8.
void create_file(const std::string& path) {
  HANDLE file = CreateFileW(to_utf16_for_display(path).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  CloseHandle(file);
}

// A dialog shown on a thread of its own, as the run's thread shows it, and
// worked from the test's thread through its windows, as a player works it:
// a name typed into the dialog's file-name box, its Open button, the refusal's
// OK button.
class ShownDialog {
 public:
  explicit ShownDialog(DialogRequest request) : request_(std::move(request)) {
    thread_ = std::thread([this] {
      thread_id_ = GetCurrentThreadId();
      try {
        outcome_ = make_dialog()->select_file(request_);
      } catch (const std::exception& error) {
        thrown_ = error.what();
      }
      done_ = true;
    });
  }
  // A test that failed half-way leaves no dialog behind.
  ~ShownDialog() {
    wait_until([this] {
      // Whatever its title: the test may have failed on it.
      if (HWND dialog = find([](HWND w) { return GetWindow(w, GW_OWNER) == nullptr; })) {
        if (HWND box = find([dialog](HWND w) { return GetWindow(w, GW_OWNER) == dialog; })) {
          PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      }
      return done_.load();
    });
    thread_.join();
  }
  ShownDialog(const ShownDialog&) = delete;
  ShownDialog& operator=(const ShownDialog&) = delete;

  // The dialog's window, once it is shown.
  HWND window() {
    HWND dialog = wait_for([this](HWND w) { return is_dialog(w); });
    EXPECT_NE(dialog, nullptr) << "no dialog titled as requested appeared";
    return dialog;
  }

  void pick(const std::string& path) {
    HWND dialog = window();
    if (dialog == nullptr) return;
    const std::vector<HWND> edits = children_of_class(dialog, L"Edit");
    ASSERT_FALSE(edits.empty()) << "the dialog has no file-name box";
    ASSERT_TRUE(SendMessageW(edits.front(), WM_SETTEXT, 0,
                             reinterpret_cast<LPARAM>(to_utf16_for_display(path).c_str())));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  }

  // A window that the dialog owns, once it is shown: a refusal's message box.
  HWND owned_window() {
    HWND dialog = window();
    return wait_for([dialog](HWND w) { return GetWindow(w, GW_OWNER) == dialog; });
  }

  bool dialog_closes() {
    return wait_until([this] { return done_.load(); });
  }
  bool dialog_still_shown() {
    HWND dialog = find([this](HWND w) { return is_dialog(w); });
    return !done_ && dialog != nullptr && IsWindowVisible(dialog);
  }

  DialogOutcome outcome() {
    EXPECT_TRUE(dialog_closes());
    return outcome_;
  }
  const std::string& thrown() const { return thrown_; }

 private:
  template <typename Test>
  HWND find(Test test) {
    struct Search {
      Test& test;
      HWND found;
    } search{test, nullptr};
    EnumThreadWindows(
        thread_id_,
        [](HWND w, LPARAM param) -> BOOL {
          auto& s = *reinterpret_cast<Search*>(param);
          if (!IsWindowVisible(w) || !s.test(w)) return TRUE;
          s.found = w;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  template <typename Condition>
  static bool wait_until(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  template <typename Test>
  HWND wait_for(Test test) {
    HWND found = nullptr;
    wait_until([&] { return (found = find(test)) != nullptr || done_; });
    return found;
  }

  bool is_dialog(HWND w) const {
    return GetWindow(w, GW_OWNER) == nullptr &&
           window_text(w) == to_utf16_for_display(request_.title);
  }

  DialogRequest request_;
  std::atomic<DWORD> thread_id_{0};
  std::atomic<bool> done_{false};
  DialogOutcome outcome_;
  std::string thrown_;
  std::thread thread_;
};

// The text of a message box: its static controls, the icon's empty one left out.
std::wstring message_text(HWND box) {
  std::wstring text;
  for (HWND part : children_of_class(box, L"Static")) text += window_text(part);
  return text;
}

const std::string kOldTitle = "Select your old database (for example a backup)";
const std::string kRefusal = "This file is empty; pick the game's new database.";

TEST(ShellDialog, ShowsTheRequestsTitle) {
  std::vector<std::string> checked;
  ShownDialog dialog({"db,bak", kOldTitle, [&](const std::string& path) {
                        checked.push_back(path);
                        return std::optional<std::string>();
                      }});
  HWND window = dialog.window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window_text(window), to_utf16_for_display(kOldTitle));
  PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(dialog.outcome().kind, DialogOutcome::Kind::Cancelled);
  EXPECT_TRUE(checked.empty());
}

// A refused pick: the reason over the dialog, which stays for the next pick,
// and the outcome is the pick that the check let through. The folder's name
// is not ASCII: the check gets the path as UTF-8, as the run does.
TEST(ShellDialog, RefusesAPickInTheDialogAndTakesTheNextOne) {
  TempDir dir;
  const std::string folder = dir.file("Zo\xc3\xab \xe2\x99\xaa");
  ASSERT_TRUE(CreateDirectoryW(to_utf16_for_display(folder).c_str(), nullptr));
  const std::string refused = windows_form(folder + "/refused.db");
  const std::string taken = windows_form(folder + "/taken.db");
  create_file(refused);
  create_file(taken);

  const std::string title = "Select the game's new database";
  std::vector<std::string> checked;
  ShownDialog dialog({"db", title, [&](const std::string& path) {
                        checked.push_back(path);
                        return path == refused ? std::optional<std::string>(kRefusal)
                                               : std::nullopt;
                      }});
  dialog.pick(refused);
  HWND box = dialog.owned_window();
  ASSERT_NE(box, nullptr) << "no refusal was shown";
  EXPECT_EQ(message_text(box), to_utf16_for_display(kRefusal));
  EXPECT_EQ(window_text(box), to_utf16_for_display(title));
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(dialog.dialog_still_shown()) << "the dialog closed on a refused pick";

  dialog.pick(taken);
  const DialogOutcome outcome = dialog.outcome();
  EXPECT_EQ(outcome.kind, DialogOutcome::Kind::Chosen);
  EXPECT_EQ(outcome.text, taken);
  EXPECT_EQ(checked, (std::vector<std::string>{refused, taken}));
}

// A refusal that names folders as the files hold them: an override that would
// turn the rest of the sentence around, right-to-left letters, and 200
// letters with no break chance. The box shows the names as the console does
// and stays inside the screen.
TEST(ShellDialog, ShowsNamesInARefusalSafely) {
  TempDir dir;
  const std::string refused = windows_form(dir.file("refused.db"));
  create_file(refused);
  const std::string refusal =
      "Your old database has its songs in C:\\Games\\x\xE2\x80\xAEyz\\\xD7\xA9\xD7\x99\xD7\xA8 and "
      "this one has them in D:\\" +
      std::string(200, 'a') + "; pick the new database.";
  ShownDialog dialog(
      {"db", kOldTitle, [&](const std::string&) { return std::optional<std::string>(refusal); }});
  dialog.pick(refused);
  HWND box = dialog.owned_window();
  ASSERT_NE(box, nullptr) << "no refusal was shown";
  EXPECT_EQ(message_text(box), to_utf16_for_display(text::dialog_text(
                                   refusal, text::NameIsolation::LeftToRightMarks)));
  EXPECT_EQ(message_text(box).find(L'\x202E'), std::wstring::npos);
  RECT shown{};
  ASSERT_TRUE(GetWindowRect(box, &shown));
  EXPECT_GE(shown.left, 0);
  EXPECT_LE(shown.right, GetSystemMetrics(SM_CXSCREEN));
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  PostMessageW(dialog.window(), WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(dialog.outcome().kind, DialogOutcome::Kind::Cancelled);
}

// Cancelled after a refusal: the outcome is the cancel, not the refused file.
TEST(ShellDialog, CancelAfterARefusalIsACancel) {
  TempDir dir;
  const std::string refused = windows_form(dir.file("refused.db"));
  create_file(refused);
  ShownDialog dialog(
      {"db", kOldTitle, [&](const std::string&) { return std::optional<std::string>(kRefusal); }});
  dialog.pick(refused);
  HWND box = dialog.owned_window();
  ASSERT_NE(box, nullptr) << "no refusal was shown";
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  PostMessageW(dialog.window(), WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(dialog.outcome().kind, DialogOutcome::Kind::Cancelled);
}

// What the check throws must not pass through the dialog's own code: the
// dialog closes, and then it reaches the caller.
TEST(ShellDialog, PassesOnWhatTheCheckThrowsOnceTheDialogIsGone) {
  TempDir dir;
  const std::string picked = windows_form(dir.file("picked.db"));
  create_file(picked);
  ShownDialog dialog({"db", kOldTitle, [](const std::string&) -> std::optional<std::string> {
                        throw std::runtime_error("check failed");
                      }});
  dialog.pick(picked);
  EXPECT_TRUE(dialog.dialog_closes());
  EXPECT_EQ(dialog.thrown(), "check failed");
}

}  // namespace
}  // namespace scorebridge::platform
