#include "platform/console_window_win32.h"

#include <gtest/gtest.h>

namespace scorebridge::platform {
namespace {

struct WindowCase {
  unsigned long attached_processes;
  bool own;
};

class ConsoleWindow : public ::testing::TestWithParam<WindowCase> {};

// Only a window that no other process shares closes with the program.
TEST_P(ConsoleWindow, IsOwnWhenNoOtherProcessSharesIt) {
  EXPECT_EQ(console_window_is_own(GetParam().attached_processes), GetParam().own);
}

INSTANTIATE_TEST_SUITE_P(Counts, ConsoleWindow,
                         ::testing::Values(WindowCase{0, false},  // not asked, or no console
                                           WindowCase{1, true},   // opened for the program alone
                                           WindowCase{2, false},  // a command prompt's window
                                           WindowCase{3, false}),
                         [](const auto& param) {
                           return "Attached" + std::to_string(param.param.attached_processes);
                         });

}  // namespace
}  // namespace scorebridge::platform
