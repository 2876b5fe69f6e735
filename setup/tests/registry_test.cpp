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

namespace {

// A scratch path or bootstrap location that does not exist yet is made
// before anything else, also when the install log goes to the inventory;
// one that cannot be made is refused first.
TEST(InstallLog, NewScratchPathAndBootstrapLocationWithAnInventory) {
  SetupTree t("newscr");
  t.PutParam("[Drovix]\nBOOTSTRAP=T\n");
  std::string jre = t.MakeJre("jre");
  std::string inv = t.root() + "\\inv";
  drxtest::MakeDirs(inv);
  RegKeyFixture key(HKEY_LOCAL_MACHINE, "SOFTWARE\\DROVIX");
  ASSERT_TRUE(key.SetString("inst_loc", inv));
  std::string scratch = t.root() + "\\new\\scratch";
  drxtest::RunResult r = t.Run("-silent -timestamp " + std::string(kStamp) + " -jreLoc " + jre +
                               " -waitForCompletion -noCleanupOnExit -rscratchPath " + scratch);
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_TRUE(drxtest::FileExists(scratch + "\\kst\\setup.exe")) << r.out;
  EXPECT_EQ(t.FakeRuns().size(), 1u);
  std::string dest = t.root() + "\\new\\boot";
  r = t.Run("-bootstrapOnly -timestamp " + std::string(kStamp) + " -jreLoc " + jre + " BOOTSTRAP_LOC=" + dest);
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_TRUE(drxtest::FileExists(dest + "\\kst\\setup.exe")) << r.out;
  // Below a file no directory can be made.
  std::string file = t.Put("afile", "x");
  DeleteFileA(t.FakeLogPath().c_str());
  r = t.Run("-silent -timestamp " + std::string(kStamp) + " -jreLoc " + jre + " -rscratchPath " + file + "\\sub");
  EXPECT_EQ(r.exit_code, 4294967295u);
  EXPECT_EQ(Lf(r.out), "[S_ERPERDIR] " + file + "\\sub\n");
  EXPECT_TRUE(t.FakeRuns().empty());
}

}  // namespace
