// The temporary installer directory end to end: one absolute path from the
// start of the run to its clean-up, refused when it cannot be one; the
// clean-up keeps setup's logs; the time stamp that names it; failures that
// end a run always say why.
#include <gtest/gtest.h>

#include <algorithm>

#include "setup_fixture.h"

using drxtest::Lf;
using drxtest::RunResult;
using setupfx::Entries;
using setupfx::FakeRun;
using setupfx::SetupTree;

namespace {

const std::string kTs = "2026-01-02_03-04-05PM";

// The value after word in the recorded arguments, or "".
std::string After(const FakeRun& run, const std::string& word) {
  auto at = std::find(run.args.begin(), run.args.end(), word);
  return at == run.args.end() || at + 1 == run.args.end() ? std::string() : *(at + 1);
}

std::string Prefixed(const FakeRun& run, const std::string& prefix) {
  for (const std::string& a : run.args) {
    if (a.compare(0, prefix.size(), prefix) == 0) return a.substr(prefix.size());
  }
  return "";
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    jre_ = t_.MakeJre("jre");
    s_ = t_.tmp() + "\\DrxInstall" + kTs;
  }
  std::string Tail(const std::string& extra = "") const {
    return "-silent -noWait -timestamp " + kTs + " -jreLoc " + jre_ + extra;
  }
  SetupTree t_{"tmpd"};
  std::string jre_, s_;
};

TEST_F(TempDir, RelativeScratchPathIsResolvedOnceWhereTheUserTypedIt) {
  // A bootstrap run: the copy goes there, the installer starts in the
  // scratch base and the clean-up follows, all with one absolute path.
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\nWAIT_FOR_COMPLETION=T\n");
  t_.Put("tmp\\DrxInstallRel\\precious.txt", "another run's");
  RunResult r = t_.RunFrom(t_.root(), Tail(" -rscratchPath DrxInstallRel"));
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  std::string mine = t_.root() + "\\DrxInstallRel";
  std::vector<FakeRun> runs = t_.FakeRuns();
  ASSERT_EQ(runs.size(), 1u) << r.out;
  EXPECT_EQ(After(runs[0], "-scratchPath"), mine);
  EXPECT_EQ(Prefixed(runs[0], "-Ddrovix.installer.kst_loc="), mine + "\\kst");
  EXPECT_EQ(drxtest::ReadFile(t_.tmp() + "\\DrxInstallRel\\precious.txt"), "another run's");
  EXPECT_FALSE(drxtest::DirExists(mine + "\\kst"));  // this run's copy is cleaned up
}

TEST_F(TempDir, CleanUpNeverDeletesThroughALinkedDirectory) {
  // A -rscratchPath named like a temporary installer directory but linked
  // to a directory elsewhere: the clean-up leaves what that holds alone.
  t_.PutParam("[Drovix]\n");
  t_.Put("elsewhere\\precious.txt", "keep me");
  t_.Put("elsewhere\\sub\\deeper.txt", "keep me too");
  if (!drxtest::HostSymlink(t_.root() + "\\elsewhere", t_.root() + "\\DrxInstallLinked")) {
    GTEST_SKIP() << "no host links here";
  }
  RunResult r = t_.RunFrom(t_.root(), Tail(" -rscratchPath DrxInstallLinked"));
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(t_.FakeRuns().size(), 1u);
  EXPECT_EQ(drxtest::ReadFile(t_.root() + "\\elsewhere\\precious.txt"), "keep me");
  EXPECT_EQ(drxtest::ReadFile(t_.root() + "\\elsewhere\\sub\\deeper.txt"), "keep me too");
}

TEST_F(TempDir, NameTakenUnseenMovesOnToTheNextSuffix) {
  // A dangling link holds the name, as does a directory another run makes
  // between the look and the creation: the next suffix is taken, and
  // nothing is made where the link points.
  t_.PutParam("[Drovix]\n");
  std::string nowhere = t_.root() + "\\nowhere";
  if (!drxtest::HostSymlink(nowhere, s_)) GTEST_SKIP() << "no host links here";
  RunResult r = t_.Run(Tail(" -noCleanupOnExit"));
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  std::vector<FakeRun> runs = t_.FakeRuns();
  ASSERT_EQ(runs.size(), 1u) << r.out;
  EXPECT_EQ(After(runs[0], "-scratchPath"), s_ + "_1");
  EXPECT_TRUE(drxtest::FileExists(s_ + "_1\\installActions" + kTs + ".log"));
  EXPECT_FALSE(drxtest::DirExists(nowhere));
}

TEST_F(TempDir, DriveRelativeScratchPathUsesThatDrivesDirectory) {
  t_.PutParam("[Drovix]\n");
  std::string drive = t_.root().substr(0, 2);  // "X:"
  RunResult r = t_.RunFrom(t_.root(), Tail(" -noCleanupOnExit -rscratchPath " + drive + "DrxInstallDr"));
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  std::vector<FakeRun> runs = t_.FakeRuns();
  ASSERT_EQ(runs.size(), 1u) << r.out;
  EXPECT_EQ(After(runs[0], "-scratchPath"), t_.root() + "\\DrxInstallDr");
  EXPECT_TRUE(drxtest::FileExists(t_.root() + "\\DrxInstallDr\\installActions" + kTs + ".log"));
}

TEST_F(TempDir, TempAtADriveRootMeansThatRoot) {
  // TEMP=C:\ names the root of C:, not the directory that is current on
  // C: when setup starts. The prefix's C: drive is this build's own.
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\nWAIT_FOR_COMPLETION=T\n");
  std::string stamp = "root-" + std::to_string(GetCurrentProcessId());
  std::string cwd = "C:\\drxcwd-" + stamp;
  drxtest::MakeDirs(cwd);
  std::string mine = "C:\\DrxInstall" + stamp;
  for (const char* temp : {"C:\\", "C:\\sub\\.."}) {
    RunResult r = t_.RunFrom(cwd, "-silent -noWait -noCleanupOnExit -timestamp " + stamp + " -jreLoc " + jre_,
                             {{"TEMP", std::string(temp)}});
    EXPECT_EQ(r.exit_code, 0u) << temp << ": " << r.out;
    std::vector<FakeRun> runs = t_.FakeRuns();
    ASSERT_EQ(runs.size(), 1u) << temp << ": " << r.out;
    EXPECT_EQ(After(runs[0], "-scratchPath"), mine) << temp;
    EXPECT_EQ(runs[0].cwd, "C:\\") << temp;  // the installer starts in the scratch base
    EXPECT_TRUE(drxtest::FileExists(mine + "\\installActions" + stamp + ".log")) << temp;
    EXPECT_EQ(Entries(cwd), std::vector<std::string>{}) << temp;
    drxtest::RemoveTree(mine);
    DeleteFileA(t_.FakeLogPath().c_str());
  }
  drxtest::RemoveTree(cwd);
}

TEST_F(TempDir, EmptyOrOverlongDirectoryIsRefused) {
  t_.PutParam("[Drovix]\n");
  std::string deep(1000, 'd');
  const struct { std::string extra, shown; } cases[] = {
      {" -rscratchPath", ""},                    // the option as the last word
      {" -bootstrapOnly", ""},                   // no BOOTSTRAP_LOC word
      {" -bootstrapOnly BOOTSTRAP_LOC=", ""},    // an empty one
      {" -rscratchPath " + deep, deep},          // too long once absolute
  };
  for (const auto& c : cases) {
    RunResult r = t_.Run(Tail(c.extra));
    EXPECT_EQ(r.exit_code, 4294967295u) << c.extra;
    EXPECT_EQ(Lf(r.out), "[S_ERPERDIR] " + c.shown + "\n") << c.extra;
    EXPECT_TRUE(t_.FakeRuns().empty()) << c.extra;
  }
}

TEST_F(TempDir, FileForADirectoryIsRefused) {
  // A file where the directory should be: the installer would be started
  // with it as its scratch path, and the copy would fail on it.
  t_.PutParam("[Drovix]\n");
  std::string file = t_.Put("afile", "x");
  for (const std::string& extra : {" -rscratchPath " + file, " -bootstrapOnly BOOTSTRAP_LOC=" + file}) {
    RunResult r = t_.Run(Tail(extra));
    EXPECT_EQ(r.exit_code, 4294967295u) << extra;
    EXPECT_EQ(Lf(r.out), "[S_ERPERDIR] " + file + "\n") << extra;
    EXPECT_TRUE(t_.FakeRuns().empty()) << extra;
    EXPECT_EQ(drxtest::ReadFile(file), "x") << extra;
  }
}

TEST_F(TempDir, DriveOrShareRootIsRefused) {
  // A root is never a temporary installer directory: the copy would fill
  // it and the log would land in it. An empty variable in front of a
  // backslash, or one .. too many, names one.
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\n");
  std::string stamp = "rootdir-" + std::to_string(GetCurrentProcessId());
  std::string cwd = "C:\\drxcwd-" + stamp;
  drxtest::MakeDirs(cwd);
  const char* cases[] = {" -rscratchPath C:\\", " -rscratchPath \\", " -rscratchPath ..",
                         " -rscratchPath \\\\srv\\share", " -rscratchPath \\\\srv\\share\\",
                         " -bootstrapOnly BOOTSTRAP_LOC=C:\\", " -bootstrapOnly BOOTSTRAP_LOC=\\"};
  for (const char* extra : cases) {
    std::string value = std::string(extra).substr(std::string(extra).find_last_of(" =") + 1);
    RunResult r = t_.RunFrom(cwd, "-silent -noWait -timestamp " + stamp + " -jreLoc " + jre_ + extra);
    EXPECT_EQ(r.exit_code, 4294967295u) << extra;
    EXPECT_EQ(Lf(r.out), "[S_ERPERDIR] " + value + "\n") << extra;
    EXPECT_TRUE(t_.FakeRuns().empty()) << extra;
    EXPECT_FALSE(drxtest::FileExists("C:\\installActions" + stamp + ".log")) << extra;
    EXPECT_FALSE(drxtest::DirExists("C:\\kst")) << extra;
    DeleteFileA(("C:\\installActions" + stamp + ".log").c_str());
    drxtest::RemoveTree("C:\\kst");
    drxtest::RemoveTree("C:\\Mendkit");
  }
  drxtest::RemoveTree(cwd);
}

TEST_F(TempDir, FailedFirstInstallKeepsItsLog) {
  t_.PutParam("[Drovix]\n");
  RunResult r = t_.Run("-silent -noWait -timestamp " + kTs + " -jreLoc " + t_.root() + "\\nojre");
  EXPECT_EQ(r.exit_code, 4294967295u);
  std::string log = "installActions" + kTs + ".log";
  EXPECT_EQ(Entries(s_), std::vector<std::string>{log});
  std::vector<std::string> lines = drxtest::Lines(drxtest::ReadFile(s_ + "\\" + log).value_or(""));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "[S_TEMPDIR_KEPT_FOR_LOGS] " + s_);
}

TEST_F(TempDir, WaitedBootstrapRunRemovesAllButTheLogs) {
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\nWAIT_FOR_COMPLETION=T\n");
  RunResult r = t_.Run(Tail(" -printTime"), {{"FAKEJAVA_RC", "6"}});
  EXPECT_EQ(r.exit_code, 6u) << r.out;
  ASSERT_EQ(t_.FakeRuns().size(), 1u);
  EXPECT_EQ(Entries(s_), (std::vector<std::string>{"installActions" + kTs + ".log", "time" + kTs + ".log"}));
}

TEST_F(TempDir, ScratchPathTheRunMadeIsRemovedAfterTheWait) {
  // A build script's scratch path that is not there yet: this run makes it,
  // so the bootstrap copy in it goes after the wait, as in a directory made
  // below TEMP; a run that finds it made keeps it.
  t_.Put("kit\\jlib\\kst.jar", "k");
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\nWAIT_FOR_COMPLETION=T\nKST_LOCATION=" + t_.root() + "\\kit\n");
  std::string mine = t_.root() + "\\build\\scratch";
  std::string log = "installActions" + kTs + ".log";
  RunResult r = t_.Run(Tail(" -rscratchPath " + mine));
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(t_.FakeRuns().size(), 1u) << r.out;
  EXPECT_EQ(Entries(mine), std::vector<std::string>{log}) << r.out;
  std::string text = Lf(drxtest::ReadFile(mine + "\\" + log).value_or(""));
  EXPECT_EQ(text.find("was not made by this run"), std::string::npos) << text;

  t_.Put("build\\scratch\\precious.txt", "keep");
  r = t_.Run(Tail(" -rscratchPath " + mine));
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(drxtest::ReadFile(mine + "\\precious.txt"), "keep");
  EXPECT_TRUE(drxtest::DirExists(mine + "\\kst\\jlib"));
}

TEST_F(TempDir, StampThatCannotNameAFileIsRefused) {
  t_.PutParam("[Drovix]\n");
  // A name the system cuts (a dot at its end) would give one directory two
  // spellings: the copy in one, the log in the other.
  for (const char* stamp : {"\\..\\..\\x", "a/b", "a:b", "a|b", "a*b", "a?b", "a<b", "a\"b", "x.", "x.."}) {
    RunResult r = t_.Run(std::string("-silent -noWait -jreLoc ") + jre_ + " -timestamp " + stamp);
    EXPECT_EQ(r.exit_code, 4294967295u) << stamp;
    EXPECT_EQ(Lf(r.out), std::string("[S_ERPERDIR] DrxInstall") + stamp + "\n") << stamp;
    EXPECT_TRUE(t_.FakeRuns().empty()) << stamp;
  }
  EXPECT_FALSE(drxtest::DirExists(t_.root() + "\\x"));
  EXPECT_EQ(Entries(t_.tmp()), std::vector<std::string>{});
}

TEST_F(TempDir, StampThatTakesInAWordSaysSo) {
  t_.PutParam("[Drovix]\n");
  // A word with a path in it: said, then refused.
  std::string stamp = "x BOOTSTRAP_LOC=" + t_.root() + "\\b";
  RunResult r = t_.Run("-silent -noWait -jreLoc " + jre_ + " -timestamp " + stamp);
  EXPECT_EQ(r.exit_code, 4294967295u);
  EXPECT_EQ(Lf(r.out), "[S_TIMESTAMP_WORD] " + stamp + "\n[S_ERPERDIR] DrxInstall" + stamp + "\n");
  // One that fits a file name: said, and the run goes on with it.
  r = t_.Run("-silent -noWait -noCleanupOnExit -jreLoc " + jre_ + " -timestamp y JVM_OPTIONS=-Dq");
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(Lf(r.out).find("[S_TIMESTAMP_WORD] y JVM_OPTIONS=-Dq\n"), 0u) << r.out;
  EXPECT_TRUE(drxtest::DirExists(t_.tmp() + "\\DrxInstally JVM_OPTIONS=-Dq"));
}

TEST_F(TempDir, RefusedCopySaysWhy) {
  // The product root holds the scratch base: a copy into its own source.
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\nWAIT_FOR_COMPLETION=T\nKST_LOCATION=" + t_.root() + "\n");
  RunResult r = t_.Run(Tail());
  EXPECT_EQ(r.exit_code, 4294967295u);
  std::string line = "[S_ERBOOTSTRAP_COPY] " + t_.root() + " " + s_ + "\\kst\n";
  EXPECT_NE(Lf(r.out).find(line), std::string::npos) << r.out;
  EXPECT_NE(Lf(drxtest::ReadFile(s_ + "\\installActions" + kTs + ".log").value_or("")).find(line),
            std::string::npos);
  EXPECT_TRUE(t_.FakeRuns().empty());
}

}  // namespace

namespace {

TEST_F(TempDir, RelativeRuntimeMeansWhereTheUserTypedIt) {
  t_.PutParam("[Drovix]\n");
  RunResult r = t_.RunFrom(t_.root(), "-silent -noWait -timestamp " + kTs + " -jreLoc jre");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  std::vector<FakeRun> runs = t_.FakeRuns();
  ASSERT_EQ(runs.size(), 1u) << r.out;
  EXPECT_EQ(runs[0].args.at(0), jre_ + "\\bin\\java.exe");
}

}  // namespace

namespace {

TEST_F(TempDir, RelativeShipHomeMeansWhereTheUserTypedIt) {
  // The ship home holds the parameter file and the location script; the
  // launcher changes into it before it looks for the script.
  t_.Put("ship\\drxparam.ini", "[Drovix]\n");
  t_.Put("ship\\getJavaLocation.cmd", "@echo off\r\necho " + jre_ + "\r\n");
  std::string ship = t_.root() + "\\ship";
  std::string drive = t_.root().substr(0, 2);  // "X:"
  for (const std::string& value : {std::string("ship"), std::string(".\\ship"), drive + "ship"}) {
    DeleteFileA(t_.FakeLogPath().c_str());
    RunResult r = t_.RunFrom(t_.root(), "-silent -noWait -timestamp " + kTs + " -shipHomeLoc " + value);
    EXPECT_EQ(r.exit_code, 0u) << value << ": " << r.out;
    std::vector<FakeRun> runs = t_.FakeRuns();
    ASSERT_EQ(runs.size(), 1u) << value << ": " << r.out;
    EXPECT_EQ(runs[0].args.at(0), jre_ + "\\bin\\java.exe") << value;
    EXPECT_EQ(Prefixed(runs[0], "-Ddrovix.installer.startup_location="), ship) << value;
  }
}

}  // namespace

namespace {

// A startup location given without a value (an empty script variable)
// would have the installer look for everything at the drive's root.
TEST_F(TempDir, StartupLocationWithoutAValueIsRefused) {
  const struct { const char* tail; const char* option; } cases[] = {
      {" -shipHomeLoc", "-shipHomeLoc"},
      {" -shipHomeLoc \"\"", "-shipHomeLoc"},
      {" -shipHomeLoc  -noCleanupOnExit", "-shipHomeLoc"},
      {" -rstartupLoc", "-rstartupLoc"},
      {" -rstartupLoc \"\"", "-rstartupLoc"},
  };
  for (const auto& c : cases) {
    DeleteFileA(t_.FakeLogPath().c_str());
    RunResult r = t_.Run("-silent -noWait -timestamp " + kTs + " -jreLoc " + jre_ + c.tail);
    EXPECT_EQ(r.exit_code, 4294967295u) << c.tail << ": " << r.out;
    EXPECT_EQ(Lf(r.out), std::string("[S_ERNO_VALUE] ") + c.option + "\n") << c.tail;
    EXPECT_TRUE(t_.FakeRuns().empty()) << c.tail;
  }
}

TEST_F(TempDir, ProgramAtADriveRootStartsFromThatRoot) {
  // Install media often hold setup.exe at their root. The startup location
  // is then the root itself, not the directory current on that drive. The
  // prefix's C: drive is this build's own; the user stands in C:\drxcwd-*.
  std::string tag = std::to_string(GetCurrentProcessId());
  std::string exe = "C:\\drxroot-" + tag + ".exe";
  std::string cwd = "C:\\drxcwd-" + tag;
  ASSERT_TRUE(CopyFileA(t_.exe().c_str(), exe.c_str(), FALSE));
  drxtest::WriteFile("C:\\drxparam.ini", "[Drovix]\n");
  drxtest::MakeDirs("C:\\resource");
  drxtest::WriteFile("C:\\resource\\cons.nls", setupfx::FixtureCatalogue());
  drxtest::MakeDirs(cwd);
  RunResult r = setupfx::RunCommand("\"" + exe + "\" " + Tail(), t_.BaseEnv(), cwd);
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  std::vector<FakeRun> runs = t_.FakeRuns();
  ASSERT_EQ(runs.size(), 1u) << r.out;
  EXPECT_EQ(Prefixed(runs[0], "-Ddrovix.installer.startup_location="), "C:\\");
  EXPECT_EQ(Prefixed(runs[0], "-Ddrovix.installer.kst_loc="), "C:\\");
  EXPECT_EQ(runs[0].cwd, "C:\\");  // the installer starts in the startup location
  DeleteFileA(exe.c_str());
  DeleteFileA("C:\\drxparam.ini");
  drxtest::RemoveTree("C:\\resource");
  drxtest::RemoveTree(cwd);
}

}  // namespace

namespace {

TEST_F(TempDir, RelativeStartupLocationMeansWhereTheUserTypedIt) {
  // setup changes into its own directory before the installer starts there:
  // the installer gets the startup location the user meant.
  t_.PutParam("[Drovix]\nSOURCE=products.xml\n");
  const struct { const char* value; std::string meant; } cases[] = {
      {"start", t_.root() + "\\start"},
      {".\\start", t_.root() + "\\start"},
      {"\"start\"", t_.root() + "\\start"},
      {"install\\..\\start", t_.root() + "\\start"},
  };
  for (const auto& c : cases) {
    RunResult r = t_.RunFrom(t_.root(), Tail(std::string(" -rstartupLoc ") + c.value));
    EXPECT_EQ(r.exit_code, 0u) << c.value << ": " << r.out;
    std::vector<FakeRun> runs = t_.FakeRuns();
    ASSERT_EQ(runs.size(), 1u) << c.value << ": " << r.out;
    EXPECT_EQ(Prefixed(runs[0], "-Ddrovix.installer.startup_location="), c.meant) << c.value;
    EXPECT_EQ(After(runs[0], "-sourceLoc"), c.meant + "\\products.xml") << c.value;
    DeleteFileA(t_.FakeLogPath().c_str());
    drxtest::RemoveTree(s_);
  }
}

}  // namespace

namespace {

TEST_F(TempDir, BootstrapCopyThroughALinkBackIntoItsSourceIsRefused) {
  // The installer's directory links back to the directory that holds it:
  // copied like any other directory, it would give copies of copies until
  // the paths ran out, and the run would go on as if all were well.
  t_.Put("kit\\jlib\\kst.jar", "k");
  if (!drxtest::HostSymlink(t_.root() + "\\kit", t_.root() + "\\kit\\jlib\\up")) GTEST_SKIP() << "no host links here";
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\nWAIT_FOR_COMPLETION=T\nKST_LOCATION=" + t_.root() + "\\kit\n");
  RunResult r = t_.Run(Tail(" -noCleanupOnExit"));
  EXPECT_EQ(r.exit_code, 4294967295u) << r.out;
  std::string line = "[S_ERBOOTSTRAP_COPY] " + t_.root() + "\\kit " + s_ + "\\kst\n";
  EXPECT_NE(Lf(r.out).find(line), std::string::npos) << r.out;
  EXPECT_TRUE(t_.FakeRuns().empty());
  EXPECT_FALSE(drxtest::DirExists(s_ + "\\kst\\jlib\\up\\jlib"));
  EXPECT_LE(setupfx::Entries(s_ + "\\kst\\jlib").size(), 1u);  // kst.jar at most
  drxtest::HostShell("rm -f " + drxtest::ShellQuote(drxtest::HostPath(t_.root() + "\\kit\\jlib\\up")));
}

TEST_F(TempDir, BootstrapCopyOnAFullDiskSaysWhyAndLeavesNoCutFile) {
  std::string small = t_.root() + "\\small";
  drxtest::SmallTmpfs disk(small, 256);
  if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
  t_.Put("kit\\jlib\\big.jar", std::string(400 * 1024, 'j'));
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\nBOOTSTRAP_SIZE=0\nWAIT_FOR_COMPLETION=T\nKST_LOCATION=" + t_.root() +
              "\\kit\n");
  RunResult r = t_.Run(Tail(), {{"TEMP", small}, {"TMP", small}});
  EXPECT_EQ(r.exit_code, 4294967295u) << r.out;
  std::string s = small + "\\DrxInstall" + kTs;
  std::string line = "[S_ERBOOTSTRAP_COPY] " + t_.root() + "\\kit " + s + "\\kst\n";
  EXPECT_NE(Lf(r.out).find(line), std::string::npos) << r.out;
  EXPECT_TRUE(t_.FakeRuns().empty());
  // No cut jar for a later reader to take for a whole one, under either name.
  EXPECT_EQ(setupfx::Entries(s + "\\kst\\jlib"), std::vector<std::string>{}) << r.out;
}

}  // namespace
