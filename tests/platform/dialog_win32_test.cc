#include "platform/dialog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

namespace scorebridge::platform {
namespace {

// A thread whose COM is already a multi-threaded apartment cannot get the
// single-threaded one that the dialog needs: that is the COM failure, and the
// thread's own COM must be left exactly as it was.
TEST(ShellDialog, ReportsComThatCannotBePreparedAndLeavesItAlone) {
  DialogOutcome outcome;
  HRESULT after = E_FAIL;
  std::thread thread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    outcome = make_dialog()->select_file({"db,bak", std::nullopt, "", nullptr});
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

}  // namespace
}  // namespace scorebridge::platform
