#include "main/process.h"

#include <gtest/gtest.h>

#include "support/scripted_platform.h"

namespace scorebridge {
namespace {

TEST(Run, CancelledFirstDialogStops) {
  testing::ScriptedPlatform p;
  EXPECT_EQ(run_process(p.platform), 101);
  EXPECT_EQ(p.console.out, "select your old db\n");
  EXPECT_EQ(p.console.err, "No File\n");
}

}  // namespace
}  // namespace scorebridge
