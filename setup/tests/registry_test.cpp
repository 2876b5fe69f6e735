// The install log goes to the product inventory named in the registry.
#include <gtest/gtest.h>

#include "setup_fixture.h"

using drxtest::Lf;
using drxtest::RegKeyFixture;
using setupfx::kStamp;
using setupfx::SetupTree;

namespace {

const std::string kTail = std::string("-silent -noWait -EXECUTESYSPREREQS -jreLoc C:\\nojre -timestamp ") + kStamp;
const std::string kLog = std::string("installActions") + kStamp + ".log";

TEST(InstallLog, InventoryLogsDirectory) {
  for (const char* view : {"SOFTWARE\\DROVIX", "SOFTWARE\\WOW6432NODE\\DROVIX"}) {
    SetupTree t("inv");
    t.PutParam("[Drovix]\n");
    std::string inv = t.root() + "\\inv";
    drxtest::MakeDirs(inv);
    RegKeyFixture key(HKEY_LOCAL_MACHINE, view);
    ASSERT_TRUE(key.SetString("inst_loc", inv));
    drxtest::RunResult r = t.Run(kTail);
    EXPECT_EQ(r.exit_code, 4294967295u);
    std::string log = inv + "\\logs\\" + kLog;
    EXPECT_EQ(Lf(drxtest::ReadFile(log).value_or("")),
              "[S_USING_PARAMFILE] " + t.install() + "\\drxparam.ini\n[S_EXIT_MSG] " + log + "\n")
        << view;
    EXPECT_FALSE(t.Log(std::string("DrxInstall") + kStamp, kLog)) << view;
    // A second run with the same stamp appends to the same file.
    t.Run(kTail);
    std::string twice = Lf(drxtest::ReadFile(log).value_or(""));
    EXPECT_EQ(twice.size(), 2 * (("[S_USING_PARAMFILE] " + t.install() + "\\drxparam.ini\n[S_EXIT_MSG] " + log + "\n").size()));
  }
}

TEST(InstallLog, PrereqCheckerLogsBelowScratchBase) {
  SetupTree t("prqlog");
  t.PutParam("[Drovix]\n");
  std::string inv = t.root() + "\\inv";
  RegKeyFixture key(HKEY_LOCAL_MACHINE, "SOFTWARE\\DROVIX");
  ASSERT_TRUE(key.SetString("inst_loc", inv));
  drxtest::MakeDirs(t.root() + "\\prq");
  drxtest::RunResult r = t.Run(kTail + " -prereqChecker PREREQ_CONFIG_LOCATION=" + t.root() + "\\prq");
  EXPECT_EQ(r.exit_code, 4294967295u);
  EXPECT_TRUE(drxtest::FileExists(t.tmp() + "\\logs\\" + kLog));
  EXPECT_FALSE(drxtest::DirExists(inv + "\\logs"));
}

}  // namespace

namespace {

TEST(InstallLog, InventoryThatIsNoAbsolutePathIsNotUsed) {
  // The launcher changes directory between its opens of the log: a relative
  // inventory would scatter one run's lines over several logs directories.
  // Such a value counts as unreadable, and the run's own directory is used.
  SetupTree t("invrel");
  t.PutParam("[Drovix]\nBOOTSTRAP=T\nWAIT_FOR_COMPLETION=T\n");
  std::string jre = t.MakeJre("jre");
  std::string drive = t.root().substr(0, 2);  // "X:"
  RegKeyFixture key(HKEY_LOCAL_MACHINE, "SOFTWARE\\DROVIX");
  for (const std::string& inv : {std::string("inv"), drive + "inv", std::string(".\\inv")}) {
    ASSERT_TRUE(key.SetString("inst_loc", inv));
    drxtest::RunResult r =
        t.RunFrom(t.root(), "-silent -noWait -noCleanupOnExit -jreLoc " + jre + " -timestamp " + kStamp);
    EXPECT_EQ(r.exit_code, 0u) << inv << ": " << r.out;
    for (const std::string& dir : {t.root(), t.install(), t.tmp()}) {
      EXPECT_FALSE(drxtest::DirExists(dir + "\\inv")) << inv << " " << dir;
      drxtest::RemoveTree(dir + "\\inv");
    }
    std::string log = t.Log(std::string("DrxInstall") + kStamp, kLog).value_or("");
    EXPECT_NE(log.find("[S_USING_PARAMFILE] "), std::string::npos) << inv << ": " << log;
    EXPECT_NE(log.find("INFO: Kit Version 1.7.0.0.0 \n"), std::string::npos) << inv << ": " << log;
    EXPECT_NE(log.find("[S_NUMBER_OF_FILES_BOOTSTRAPPED] kst"), std::string::npos) << inv << ": " << log;
    drxtest::RemoveTree(t.tmp() + "\\DrxInstall" + kStamp);
  }
}

}  // namespace
