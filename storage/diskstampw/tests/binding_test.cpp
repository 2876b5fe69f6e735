// diskstampw without its library, or with an incomplete one: it ends with
// -1 before any window opens.
#include <gtest/gtest.h>

#include "drxtest.h"

using drxtest::RunResult;
using drxtest::ScratchDir;

namespace {

// A copy of the wizard alone in a directory, with the library given.
class LoneWizard {
 public:
  explicit LoneWizard(const std::string& library) {
    CopyFileA(drxtest::Program("diskstampw").c_str(), exe().c_str(), FALSE);
    if (!library.empty())
      CopyFileA(drxtest::Join(drxtest::BinDir(), library).c_str(), (dir_ / "DRXIMR.dll").c_str(), FALSE);
  }
  std::string exe() const { return dir_ / "diskstampw.exe"; }
  RunResult Run(const std::string& cwd = "") const {
    drxtest::RunSpec launch;
    launch.program = exe();
    launch.cwd = cwd;
    // A wizard that came up would wait for a user until the time is up.
    launch.timeout_ms = 20000;
    return drxtest::Run(launch);
  }

 private:
  ScratchDir dir_{"lone"};
};

TEST(Binding, MissingLibraryIsReportedBeforeAnyWindow) {
  LoneWizard wizard("");
  RunResult r = wizard.Run();
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0xFFFFFFFFu);
  EXPECT_EQ(drxtest::Lf(r.out), "Unable to load DRXIMR.dll\n");
}

TEST(Binding, LibraryInTheCurrentDirectoryIsNotLoaded) {
  // bin holds DRXIMR.dll (and is on PATH); neither is searched.
  LoneWizard wizard("");
  RunResult r = wizard.Run(drxtest::BinDir());
  EXPECT_EQ(r.exit_code, 0xFFFFFFFFu);
  EXPECT_EQ(drxtest::Lf(r.out), "Unable to load DRXIMR.dll\n");
}

TEST(Binding, MissingEntryPointFailsSilently) {
  LoneWizard wizard("DRXIMR_no9.dll");
  RunResult r = wizard.Run();
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0xFFFFFFFFu);
  EXPECT_EQ(r.out, "");
}

}  // namespace
