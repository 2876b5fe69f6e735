// The bootstrap copy end to end: the staging area's runtime, the bootstrap
// jar runs (the stand-in runtime), the copy mode and the layout left in the
// temporary installer directory.
#include <gtest/gtest.h>

#include <algorithm>

#include "setup_fixture.h"

using drxtest::Lf;
using drxtest::RunResult;
using setupfx::FakeRun;
using setupfx::SetupTree;

namespace {

const std::string kTs = "2026-01-02_03-04-05PM";

// The blanks between the seconds figure and the word "seconds" on the
// timing line of name; -1 when there is no such line.
int BlanksBeforeSeconds(const std::string& timing, const std::string& name) {
  std::string head = "\n Time taken for bootstrapping " + name + " is ";
  size_t at = timing.find(head);
  if (at == std::string::npos) return -1;
  size_t i = at + head.size();
  while (i < timing.size() && (isdigit(static_cast<unsigned char>(timing[i])) || timing[i] == '.')) ++i;
  size_t blanks = 0;
  while (i < timing.size() && timing[i] == ' ') ++i, ++blanks;
  return timing.compare(i, 7, "seconds") == 0 ? static_cast<int>(blanks) : -1;
}

class Bootstrap : public ::testing::Test {
 protected:
  void SetUp() override {
    s_ = t_.tmp() + "\\DrxInstall" + kTs;
    t_.Put("stage\\bootstrap\\bootstrap.jar", "");
  }
  // The staging area of a distribution, its runtime in two versions.
  void MakeStage() {
    std::string c = "stage\\Components\\";
    drxtest::MakeDirs(t_.root() + "\\" + c + "drovix.swd.jre\\1.8.0.5\\1\\DataFiles\\Expanded");
    t_.MakeJre(c + "drovix.swd.jre\\1.10\\1\\DataFiles\\Expanded\\pkg\\jre");
    t_.Put(c + "drovix.swd.kst\\12.2.0.0.0\\1\\DataFiles\\Expanded\\kst\\jlib\\kst.jar", "k");
    t_.Put(c + "drovix.swd.kst.core\\12.2.0.0.0\\1\\DataFiles\\payload\\kst\\lib\\win64\\x.dll", "x");
    drxtest::MakeDirs(t_.root() + "\\" + c + "drovix.swd.kst.core.min\\12.2.0.0.0\\1\\DataFiles");
    t_.Put(c + "drovix.swd.mendkit\\12.2.0.0.0\\1\\DataFiles\\payload\\Mendkit\\jlib\\mendkit.jar", "m");
  }
  std::string Log() const { return Lf(drxtest::ReadFile(s_ + "\\installActions" + kTs + ".log").value_or("")); }
  SetupTree t_{"boot"};
  std::string s_;
};

TEST_F(Bootstrap, JarModeFromTheStagingArea) {
  MakeStage();
  t_.PutParam("[Drovix]\nDISTRIBUTION=TRUE\nKST_VERSION=12.1.0.0.0\n");
  std::string hold = t_.Put("hold", "x");
  drxtest::RunSpec launch;
  launch.raw_command_line = t_.Command("-silent -timestamp " + kTs);
  launch.env = t_.BaseEnv();
  launch.env["FAKEJAVA_JAR_RC"] = "kst.core.min=9";
  launch.env["FAKEJAVA_HOLD"] = hold;
  launch.cwd = t_.install();
  launch.capture = false;  // the installer, still running, would hold the pipes
  RunResult r = drxtest::Run(launch);
  DeleteFileA(hold.c_str());
  EXPECT_EQ(r.exit_code, 259u);
  std::vector<FakeRun> runs = t_.WaitForFakeRuns(5);
  ASSERT_EQ(runs.size(), 5u);
  const char* comps[] = {"drovix.swd.kst", "drovix.swd.kst.core", "drovix.swd.kst.core.min", "drovix.swd.mendkit"};
  std::string java = s_ + "\\jre\\bin\\java.exe";
  std::string jar = t_.install() + "\\..\\\\stage\\bootstrap\\bootstrap.jar";
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(runs[i].kind, "jar");
    std::string comp = std::string("..\\stage\\Components\\") + comps[i] + "\\12.2.0.0.0\\1\\DataFiles";
    EXPECT_EQ(runs[i].cmdline, "\"" + java + "\"  -jar \"" + jar + "\" \"" + comp + "\" \"" + s_ + "\"") << i;
    EXPECT_EQ(runs[i].startf, "STARTF=1 SHOW=0");
  }
  EXPECT_EQ(runs[4].kind, "installer");
  std::string start = "\"" + java + "\"  -Ddrovix.installer.library_loc=\"" + s_ + "\\kst\\lib\\win64\" "
                      "-Ddrovix.installer.kst_loc=\"" + s_ + "\\kst\" -Ddrovix.installer.bootstrap=TRUE "
                      "-Ddrovix.installer.startup_location=\"" + t_.install() + "\" "
                      "-Ddrovix.installer.jre_loc=\"" + s_ + "\\jre\" -Ddrovix.installer.exec_location=";
  EXPECT_EQ(runs[4].cmdline.substr(0, start.size()), start);
  EXPECT_EQ(runs[4].cmdline.find("extjre"), std::string::npos);
  EXPECT_EQ(runs[4].cwd, t_.tmp());
  for (const char* f : {"jre\\bin\\java.exe", "kst\\jlib\\kst.jar", "kst\\lib\\win64\\x.dll",
                        "Mendkit\\jlib\\mendkit.jar"}) {
    EXPECT_TRUE(drxtest::FileExists(s_ + "\\" + f)) << f;
  }
  std::string log = Log();
  EXPECT_NE(log.find("[S_EMPTY_COMPONENT] ..\\stage\\Components\\drovix.swd.kst.core.min\\12.2.0.0.0\\1\\DataFiles\n"),
            std::string::npos) << log;
  EXPECT_NE(log.find("[S_NUMBER_OF_FILES_BOOTSTRAPPED] jre 2\n[S_NUMBER_OF_FILES_BOOTSTRAPPED] kst 2\n"),
            std::string::npos) << log;
}

TEST_F(Bootstrap, FailedJarIsReported) {
  MakeStage();
  t_.PutParam("[Drovix]\nDISTRIBUTION=TRUE\nKST_VERSION=12.1.0.0.0\n");
  RunResult r = t_.Run("-silent -timestamp " + kTs, {{"FAKEJAVA_JAR_RC", "drovix.swd.kst\\=1"}});
  EXPECT_EQ(r.exit_code, 4294967295u);
  std::string comp = "..\\stage\\Components\\drovix.swd.kst\\12.2.0.0.0\\1\\DataFiles";
  EXPECT_NE(Lf(r.out).find("[S_BOOTSTRAPMSG] " + s_ + ". [S_WAITMSG]\n"), std::string::npos) << r.out;
  EXPECT_NE(Lf(r.out).find("[S_BOOTSTRAP_FAILED] " + comp + "\n"), std::string::npos) << r.out;
  EXPECT_NE(Log().find("[S_BOOTSTRAP_FAILED] " + comp + "\n"), std::string::npos);
  std::vector<FakeRun> runs = t_.FakeRuns();
  ASSERT_EQ(runs.size(), 1u);  // no installer after a failed unpack
  EXPECT_EQ(runs[0].kind, "jar");
}

TEST_F(Bootstrap, NoStagedRuntimeEndsTheRun) {
  drxtest::MakeDirs(t_.root() + "\\stage\\Components");
  t_.PutParam("[Drovix]\n");
  RunResult r = t_.Run("-silent -timestamp " + kTs);
  EXPECT_EQ(r.exit_code, 1u);
  EXPECT_EQ(Lf(r.out), "[S_UNARCHIVED_JAVA_COMPONENT_MISSING]\n\n\n");
}

TEST_F(Bootstrap, CopyModeWithAccessFilesAndTiming) {
  std::string jre = t_.MakeJre("jre");
  t_.Put("access\\acc.txt", "a");
  t_.Put("install\\jlib\\own.jar", "j");
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\nACCESS_DIR=" + t_.root() + "\\access\nEXT_LIB=" + t_.root() + "\\access\n");
  RunResult r = t_.Run("-silent -timestamp " + kTs + " -jreLoc " + jre + " -waitForCompletion -noCleanupOnExit -printTime");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_TRUE(drxtest::FileExists(s_ + "\\kst\\jlib\\own.jar"));
  EXPECT_TRUE(drxtest::FileExists(s_ + "\\Mendkit\\jlib\\own.jar"));
  EXPECT_TRUE(drxtest::FileExists(s_ + "\\acc.txt"));
  EXPECT_TRUE(drxtest::FileExists(s_ + "\\ext\\lib\\acc.txt"));
  EXPECT_FALSE(drxtest::DirExists(s_ + "\\jre"));  // the runtime given with -jreLoc stays where it is
  std::string timing = Lf(drxtest::ReadFile(s_ + "\\time" + kTs + ".log").value_or(""));
  EXPECT_EQ(timing.find("\n Time taken for bootstrapping Access Files is "), 0u) << timing;
  EXPECT_EQ(BlanksBeforeSeconds(timing, "Access Files"), 2) << timing;
  FakeRun run = t_.FakeRuns().at(0);
  EXPECT_NE(run.cmdline.find("-Ddrovix.installer.kst_loc=\"" + s_ + "\\kst\""), std::string::npos);
  EXPECT_NE(run.cmdline.find("-Ddrovix.installer.extjre=\"true\"  "), std::string::npos);
}

TEST_F(Bootstrap, SizeOutOfRangeSkipsTheCopy) {
  std::string jre = t_.MakeJre("jre");
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\nBOOTSTRAP_SIZE=2048\nWAIT_FOR_COMPLETION=T\n");
  RunResult r = t_.Run("-silent -timestamp " + kTs + " -jreLoc " + jre + " -noCleanupOnExit");
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_NE(Lf(r.out).find("[S_ERBOOTSTRAP_RANGE] 2047\n"), std::string::npos) << r.out;
  EXPECT_FALSE(drxtest::DirExists(s_ + "\\kst"));
  EXPECT_EQ(t_.FakeRuns().size(), 1u);  // the installer is still started
}

TEST_F(Bootstrap, SizePastThirtyTwoBitsIsOutOfRange) {
  // Read modulo 2^32 these would be 52 MB, 0 MB and 0 MB: sizes that pass.
  std::string jre = t_.MakeJre("jre");
  for (const char* size : {"4294967348", "4294967296", "-4294967296", "99999999999999999999"}) {
    t_.PutParam(std::string("[Drovix]\nBOOTSTRAP=T\nBOOTSTRAP_SIZE=") + size + "\nWAIT_FOR_COMPLETION=T\n");
    RunResult r = t_.Run("-silent -timestamp " + kTs + " -jreLoc " + jre + " -noCleanupOnExit");
    EXPECT_EQ(r.exit_code, 0u) << size;
    EXPECT_NE(Lf(r.out).find("[S_ERBOOTSTRAP_RANGE] 2047\n"), std::string::npos) << size << ": " << r.out;
    EXPECT_FALSE(drxtest::DirExists(s_ + "\\kst")) << size;
    drxtest::RemoveTree(s_);
  }
}

TEST_F(Bootstrap, DisabledPromptWithoutRuntimeFails) {
  drxtest::MakeDirs(t_.root() + "\\stage\\Components\\drovix.swd.jre\\1.0\\1\\DataFiles\\Expanded");
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\nDISABLE_JRE_PROMPT=TRUE\n");
  RunResult r = t_.Run("-silent -timestamp " + kTs);
  EXPECT_EQ(r.exit_code, 4294967295u);  // nothing was started: not a success
  EXPECT_NE(Lf(r.out).find("\n\n[S_JRELOC_ERROR_NOCONSOLE_WIN]\n"), std::string::npos) << r.out;
  EXPECT_NE(Log().find("[S_JRELOC_ERROR_NOCONSOLE_WIN]\n"), std::string::npos);
}

TEST_F(Bootstrap, PromptForTheRuntime) {
  drxtest::MakeDirs(t_.root() + "\\stage\\Components\\drovix.swd.jre\\1.0\\1\\DataFiles\\Expanded");
  std::string jre = t_.MakeJre("typed jre");
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\nWAIT_FOR_COMPLETION=T\n");
  RunResult r = t_.Run("-silent -timestamp " + kTs, {}, std::string(t_.root() + "\\nothing\n  " + jre + "  \n"));
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  std::string out = Lf(r.out);
  EXPECT_NE(out.find("\n[S_SPECIFY_JRE_LOCATION]\n\n[S_SPECIFY_VALID_JRE_LOCATION]\n"), std::string::npos) << out;
  ASSERT_EQ(t_.FakeRuns().size(), 1u);
  EXPECT_EQ(t_.FakeRuns()[0].args.at(0), jre + "\\bin\\java.exe");
  // At the end of input the prompt gives up instead of asking forever.
  r = t_.Run("-silent -timestamp " + kTs);  // standard input is the NUL device
  EXPECT_EQ(r.exit_code, 4294967295u);
}

TEST_F(Bootstrap, LocationScript) {
  std::string jre = t_.MakeJre("script jre");
  t_.Put("install\\getJavaLocation.cmd", "@echo off\r\necho " + jre + "\r\n");
  t_.PutParam("[Drovix]\n");
  RunResult r = t_.Run("-silent -timestamp " + kTs, {{"FAKEJAVA_RC", "4"}});
  EXPECT_EQ(r.exit_code, 4u) << r.out;
  ASSERT_EQ(t_.FakeRuns().size(), 1u);
  EXPECT_EQ(t_.FakeRuns()[0].args.at(0), jre + "\\bin\\java.exe");
}

}  // namespace

namespace {

TEST_F(Bootstrap, ComponentListWalk) {
  std::string jre = t_.MakeJre("jre");
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\nWAIT_FOR_COMPLETION=T\n"
              "BOOTSTRAP_COMPS=drovix.swd.kst:11.2.0.1.0,,other\n");
  RunResult r = t_.Run("-silent -timestamp " + kTs + " -jreLoc " + jre + " -noCleanupOnExit -printTime");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  // An unknown component without versions: its path at 0.0.0.0.0 does not
  // exist, so the jar runner logs it as empty and starts nothing.
  EXPECT_NE(Log().find("[S_EMPTY_COMPONENT] ..\\..\\stage\\Components\\other\\0.0.0.0.0\\1\\DataFiles\n"),
            std::string::npos) << Log();
  std::string timing = Lf(drxtest::ReadFile(s_ + "\\time" + kTs + ".log").value_or(""));
  EXPECT_NE(timing.find("\n Time taken for bootstrapping other is "), std::string::npos) << timing;
  EXPECT_EQ(BlanksBeforeSeconds(timing, "other"), 3) << timing;
  std::vector<FakeRun> runs = t_.FakeRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].kind, "installer");
  // After the copy every location names the copy in T.
  EXPECT_NE(runs[0].cmdline.find(" -cp \"" + s_ + ";;" + s_ + "\\kst\\jlib\\DrxInstaller.jar;"),
            std::string::npos) << runs[0].cmdline;
}

}  // namespace

namespace {

TEST_F(Bootstrap, BootstrapOnlyRun) {
  std::string jre = t_.MakeJre("jre");
  std::string dest = t_.root() + "\\boot";
  drxtest::MakeDirs(dest);
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\n");
  RunResult r = t_.Run("-bootstrapOnly -timestamp " + kTs + " -jreLoc " + jre + " BOOTSTRAP_LOC=" + dest);
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  std::string out = Lf(r.out);
  EXPECT_NE(out.find("[S_BOOTSTRAPONLYMSG]  [S_WAITMSG]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nBootStrap To " + dest + " Completed\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("[S_STARTINSTALLERMSG]"), std::string::npos) << out;
  EXPECT_TRUE(drxtest::FileExists(dest + "\\kst\\setup.exe"));
  EXPECT_TRUE(t_.FakeRuns().empty());  // nothing is started
  EXPECT_FALSE(drxtest::DirExists(s_));
}

// A path word written before further switches ends where they begin, or
// at its closing quote; written last it runs to the end of the tail.
TEST_F(Bootstrap, BootstrapLocationBeforeFurtherSwitches) {
  std::string jre = t_.MakeJre("jre");
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\n");
  std::string plain = t_.root() + "\\boot", blank = t_.root() + "\\my boot";
  const struct { std::string words; std::string dest; } cases[] = {
      {"BOOTSTRAP_LOC=" + plain + " -noWait", plain},
      {"BOOTSTRAP_LOC=\"" + blank + "\" -noWait", blank},
      {"-noWait BOOTSTRAP_LOC=" + blank, blank},
  };
  for (const auto& c : cases) {
    RunResult r = t_.Run("-bootstrapOnly -timestamp " + kTs + " -jreLoc " + jre + " " + c.words);
    EXPECT_EQ(r.exit_code, 0u) << c.words << "\n" << r.out;
    EXPECT_NE(Lf(r.out).find("\nBootStrap To " + c.dest + " Completed\n"), std::string::npos) << r.out;
    EXPECT_TRUE(drxtest::FileExists(c.dest + "\\kst\\setup.exe")) << c.words;
    drxtest::RemoveTree(c.dest);
  }
}

// A bootstrap-only run whose parameter file (or operation) makes no
// bootstrap copy has copied nothing: that is no completed bootstrap.
TEST_F(Bootstrap, BootstrapOnlyRunWithoutACopyFails) {
  std::string jre = t_.MakeJre("jre");
  const struct { const char* ini; const char* extra; const char* log; } cases[] = {
      {"[Drovix]\n", "", "installActions"},  // BOOTSTRAP defaults to F
      {"[Drovix]\nBOOTSTRAP=T\nBOOTSTRAP_SIZE=4000\n", "", "installActions"},
      {"[Drovix]\nBOOTSTRAP=T\n", " -updateNodeList", "UpdateNodeList"},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string dest = t_.root() + "\\boot" + std::to_string(n++);
    t_.PutParam(c.ini);
    // (A BOOTSTRAP_LOC value runs to the end of the tail: it comes last.)
    RunResult r = t_.Run("-bootstrapOnly" + std::string(c.extra) + " -timestamp " + kTs + " -jreLoc " + jre +
                         " BOOTSTRAP_LOC=" + dest);
    std::string out = Lf(r.out);
    EXPECT_EQ(r.exit_code, 4294967295u) << c.ini << out;
    EXPECT_EQ(out.find("Completed"), std::string::npos) << c.ini << out;
    EXPECT_NE(out.find("[S_BOOTSTRAPONLY_NOCOPY] " + dest + "\n"), std::string::npos) << c.ini << out;
    std::string log = Lf(drxtest::ReadFile(dest + "\\" + c.log + kTs + ".log").value_or(""));
    EXPECT_NE(log.find("[S_BOOTSTRAPONLY_NOCOPY] " + dest + "\n"), std::string::npos) << c.ini << log;
    EXPECT_TRUE(t_.FakeRuns().empty());
  }
}

}  // namespace

namespace {

TEST_F(Bootstrap, CopyModeCopiesWhatALinkedDirectoryHolds) {
  std::string jre = t_.MakeJre("jre");
  t_.Put("shared\\jlib\\linked.jar", "l");
  std::string link = t_.install() + "\\jlib";
  if (!drxtest::HostSymlink(t_.root() + "\\shared\\jlib", link)) GTEST_SKIP() << "no host links here";
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\n");
  RunResult r = t_.Run("-silent -timestamp " + kTs + " -jreLoc " + jre + " -waitForCompletion -noCleanupOnExit");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(drxtest::ReadFile(s_ + "\\kst\\jlib\\linked.jar"), "l");
  EXPECT_EQ(drxtest::ReadFile(s_ + "\\Mendkit\\jlib\\linked.jar"), "l");
  EXPECT_EQ(drxtest::ReadFile(t_.root() + "\\shared\\jlib\\linked.jar"), "l");
}

TEST_F(Bootstrap, LocationScriptWithAnEmptyLineNamesTheStartupLocation) {
  // The startup location (the installer's directory) holds the runtime.
  std::string fake = drxtest::TestDir() + "\\fakejre\\bin\\java.exe";
  drxtest::MakeDirs(t_.install() + "\\bin");
  ASSERT_TRUE(CopyFileA(fake.c_str(), (t_.install() + "\\bin\\java.exe").c_str(), FALSE));
  t_.Put("install\\getJavaLocation.cmd", "@echo off\r\necho.\r\n");
  // A bootstrap run: the installer starts after a change of directory.
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\nWAIT_FOR_COMPLETION=T\n");
  RunResult r = t_.Run("-silent -timestamp " + kTs + " -noCleanupOnExit", {{"FAKEJAVA_RC", "8"}});
  EXPECT_EQ(r.exit_code, 8u) << r.out;
  std::vector<FakeRun> runs = t_.FakeRuns();
  ASSERT_EQ(runs.size(), 1u) << r.out;
  EXPECT_EQ(runs[0].args.at(0), t_.install() + "\\bin\\java.exe");
  EXPECT_EQ(runs[0].cwd, t_.tmp());
}

}  // namespace

namespace {

TEST_F(Bootstrap, NotEnoughFreeSpaceEndsTheRun) {
  // The scratch base on a disk of 1 MiB; the copy asks for 2 MiB.
  std::string small = t_.root() + "\\small";
  drxtest::SmallTmpfs disk(small, 1024);
  if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
  std::string jre = t_.MakeJre("jre");
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\nBOOTSTRAP_SIZE=2\nWAIT_FOR_COMPLETION=T\n");
  RunResult r = t_.Run("-silent -timestamp " + kTs + " -jreLoc " + jre, {{"TEMP", small}, {"TMP", small}});
  EXPECT_EQ(r.exit_code, 4294967295u);
  EXPECT_NE(Lf(r.out).find("[S_ERBOOTSTRAP_SPACE] 2 "), std::string::npos) << r.out;
  EXPECT_TRUE(t_.FakeRuns().empty());
  EXPECT_FALSE(drxtest::DirExists(small + "\\DrxInstall" + kTs + "\\kst"));
}

}  // namespace

namespace {

TEST_F(Bootstrap, RuntimeVersionCopyStaysBelowTheRuntimeDirectory) {
  // A runtime from JRE_LOCATION, unpacked by the jar; its Expanded tree
  // goes to jre\<JRE_VERSION>, which must name a directory there.
  std::string home = t_.MakeJre("rt");  // the jar runs with the runtime it unpacks
  t_.MakeJre("rt\\Expanded");
  t_.MakeJre("rt\\payload\\jre\\1.0");
  const struct { const char* version; bool lands; } cases[] = {
      {"1.8.0_5", true}, {"..\\..\\escape", false}, {"..\\..\\..\\escape", false},
      {"a\\..\\..\\..\\escape", false}, {"C:\\escape", false}, {"..", false},
  };
  for (const auto& c : cases) {
    t_.PutParam("[Drovix]\nDISTRIBUTION=T\nWAIT_FOR_COMPLETION=T\nJRE_LOCATION=" + home + "\nJRE_VERSION=" +
                c.version + "\n");
    RunResult r = t_.Run("-silent -noWait -noCleanupOnExit -timestamp " + kTs);
    EXPECT_EQ(r.exit_code, 0u) << c.version << ": " << r.out;
    std::vector<FakeRun> runs = t_.FakeRuns();
    ASSERT_FALSE(runs.empty()) << c.version;
    const std::string& java = runs.back().args.at(0);
    EXPECT_EQ(java.compare(0, s_.size() + 5, s_ + "\\jre\\"), 0) << c.version << " " << java;
    EXPECT_EQ(drxtest::FileExists(s_ + "\\jre\\" + c.version + "\\bin\\java.exe"), c.lands) << c.version;
    for (const std::string& outside : {t_.tmp() + "\\escape", t_.root() + "\\escape", std::string("C:\\escape")}) {
      EXPECT_FALSE(drxtest::DirExists(outside)) << c.version << " " << outside;
      drxtest::RemoveTree(outside);
    }
    drxtest::RemoveTree(s_);
    DeleteFileA(t_.FakeLogPath().c_str());
  }
}

}  // namespace

namespace {

// A location script that echoes "%JAVA_HOME%" quoted, or with a blank
// before its line end, names the runtime all the same.
TEST_F(Bootstrap, LocationScriptLineInQuotesOrWithBlanks) {
  std::string jre = t_.MakeJre("my jre");
  t_.PutParam("[Drovix]\n");
  for (const std::string& line : {"\"" + jre + "\"", jre + " ", "  \"" + jre + "\"  "}) {
    DeleteFileA(t_.FakeLogPath().c_str());
    t_.Put("install\\getJavaLocation.cmd", "@echo off\r\necho " + line + "\r\n");
    RunResult r = t_.Run("-silent -noWait -timestamp " + kTs);
    EXPECT_EQ(r.exit_code, 0u) << "[" << line << "] " << r.out;
    std::vector<FakeRun> runs = t_.FakeRuns();
    ASSERT_EQ(runs.size(), 1u) << "[" << line << "] " << r.out;
    EXPECT_EQ(runs[0].args.at(0), jre + "\\bin\\java.exe") << "[" << line << "]";
  }
}

// Explorer's "Copy as path" puts a path in quotes: an answer pasted so at
// the prompt names the runtime, where it was asked for again and again.
TEST_F(Bootstrap, PromptAnswerInQuotes) {
  std::string jre = t_.MakeJre("my jre");
  drxtest::MakeDirs(t_.root() + "\\stage\\Components\\drovix.swd.jre\\1.0\\1\\DataFiles\\Expanded");
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\nWAIT_FOR_COMPLETION=T\n");
  RunResult r = t_.Run("-silent -timestamp " + kTs, {{"FAKEJAVA_RC", "6"}}, " \"" + jre + "\" \n");
  EXPECT_EQ(r.exit_code, 6u) << r.out;
  EXPECT_EQ(Lf(r.out).find("[S_SPECIFY_VALID_JRE_LOCATION]"), std::string::npos) << r.out;
  std::vector<FakeRun> runs = t_.FakeRuns();
  ASSERT_EQ(runs.size(), 1u) << r.out;
  EXPECT_EQ(runs[0].args.at(0), jre + "\\bin\\java.exe");
}

// The installer of a bootstrap run starts in the scratch base, after a
// change of directory: a runtime named relative to the startup location (by
// the location script or at the prompt) is started by its absolute path.
TEST_F(Bootstrap, RelativeRuntimeFromTheScriptOrThePromptIsStartedByItsAbsolutePath) {
  std::string jre = t_.MakeJre("install\\rel jre");
  // Another runtime where the relative name would lead from the scratch base.
  t_.MakeJre("tmp\\rel jre");
  const struct { const char* name; const char* line; bool prompt; } cases[] = {
      {"script, plain name", "rel jre", false},
      {"script, dot", ".\\rel jre", false},
      {"script, up and down", "..\\install\\rel jre", false},
      {"prompt, plain name", "rel jre", true},
      {"prompt, up and down", "..\\install\\rel jre", true},
  };
  for (const auto& c : cases) {
    std::string script = t_.install() + "\\getJavaLocation.cmd";
    DeleteFileA(script.c_str());
    if (!c.prompt) {
      t_.Put("install\\getJavaLocation.cmd", std::string("@echo off\r\necho ") + c.line + "\r\n");
    } else {
      drxtest::MakeDirs(t_.root() + "\\stage\\Components\\drovix.swd.jre\\1.0\\1\\DataFiles\\Expanded");
    }
    t_.PutParam("[Drovix]\nBOOTSTRAP=T\nWAIT_FOR_COMPLETION=T\n");
    RunResult r = t_.Run("-silent -timestamp " + kTs, {{"FAKEJAVA_RC", "6"}},
                         c.prompt ? std::optional<std::string>(std::string(c.line) + "\n") : std::nullopt);
    EXPECT_EQ(r.exit_code, 6u) << c.name << ": " << r.out;
    std::vector<FakeRun> runs = t_.FakeRuns();
    ASSERT_EQ(runs.size(), 1u) << c.name << ": " << r.out;
    EXPECT_EQ(runs[0].args.at(0), jre + "\\bin\\java.exe") << c.name;
    EXPECT_EQ(runs[0].cwd, t_.tmp()) << c.name;
    DeleteFileA(t_.FakeLogPath().c_str());
    drxtest::RemoveTree(t_.root() + "\\stage\\Components");
    drxtest::RemoveTree(s_);
  }
}

}  // namespace

namespace {

// The copy mode's copies reach names outside the ANSI code page and paths
// past MAX_PATH, like any other.
TEST_F(Bootstrap, CopyModeCopiesNamesOutsideTheCodePageAndLongPaths) {
  std::string jre = t_.MakeJre("jre");
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\n");
  const std::wstring help = L"\\doc\\\u5e2e\u52a9\\help.txt";
  ASSERT_TRUE(setupfx::PutW(setupfx::Wide(t_.install()) + help, "h"));
  std::wstring deep = setupfx::DeepDir(t_.install() + "\\deep", 300);
  std::wstring rel = deep.substr(setupfx::Wide(t_.install()).size());
  ASSERT_TRUE(setupfx::PutW(deep + L"\\x.txt", "x"));
  RunResult r = t_.Run("-silent -timestamp " + kTs + " -jreLoc " + jre + " -waitForCompletion -noCleanupOnExit");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  for (const char* copy : {"\\kst", "\\Mendkit"}) {
    std::wstring into = setupfx::Wide(s_ + copy);
    EXPECT_EQ(setupfx::ReadW(into + help), "h") << copy;
    EXPECT_EQ(setupfx::ReadW(into + rel + L"\\x.txt"), "x") << copy;
  }
  EXPECT_EQ(t_.FakeRuns().size(), 1u);
  setupfx::RemoveFromHost(t_.root());
}

// A directory the copy finds and cannot list ends the run: the message
// names the two roots, the log the directory and why; a waited run cleans
// up what it copied, the logs kept.
TEST_F(Bootstrap, ADirectoryTheCopyCannotListEndsTheRunAndIsCleanedUp) {
  std::string jre = t_.MakeJre("jre");
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\n");
  t_.Put("install\\jlib\\own.jar", "j");
  std::string part(200, 'u');
  ASSERT_EQ(drxtest::HostShell("cd " + drxtest::ShellQuote(drxtest::HostPath(t_.install())) +
                               " && mkdir deep && cd deep && for i in $(seq 25); do mkdir " + part + " && cd -P " +
                               part + " || exit 1; done"),
            0);
  RunResult r = t_.Run("-silent -timestamp " + kTs + " -jreLoc " + jre + " -waitForCompletion");
  EXPECT_EQ(r.exit_code, 4294967295u) << r.out;
  EXPECT_NE(Lf(r.out).find("[S_ERBOOTSTRAP_COPY] " + t_.install() + " " + s_ + "\\kst\n"), std::string::npos)
      << r.out;
  EXPECT_TRUE(t_.FakeRuns().empty());
  std::string log = Log();
  std::string severe = "SEVERE: " + t_.install() + "\\deep\\" + part;
  size_t at = log.find(severe);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_NE(log.find(": cannot be listed: error ", at), std::string::npos) << log;
  EXPECT_EQ(setupfx::Entries(s_), std::vector<std::string>{"installActions" + kTs + ".log"});
  setupfx::RemoveFromHost(t_.root());
}

// No limit on directories: a staging area of 2,501 directories (past the
// 2,048 the walk once stopped at) is copied, and the waited run's clean-up
// removes all of it.
TEST_F(Bootstrap, AnyNumberOfDirectoriesIsCopiedAndCleanedUp) {
  std::string jre = t_.MakeJre("jre");
  std::string access = t_.root() + "\\access";
  t_.Put("access\\last\\a.txt", "a");
  ASSERT_EQ(drxtest::HostShell("cd " + drxtest::ShellQuote(drxtest::HostPath(access)) +
                               " && for g in $(seq 25); do mkdir g$g && cd g$g && mkdir $(seq 99) && cd .. || exit 1; done"),
            0);
  t_.Put("access\\g25\\99\\f.txt", "f");
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\nACCESS_DIR=" + access + "\n");
  std::string tail = "-silent -timestamp " + kTs + " -jreLoc " + jre + " -waitForCompletion";
  RunResult r = t_.Run(tail + " -noCleanupOnExit");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(drxtest::ReadFile(s_ + "\\g25\\99\\f.txt"), "f");
  size_t dirs = 0;
  for (int g = 1; g <= 25; ++g) dirs += setupfx::Entries(s_ + "\\g" + std::to_string(g)).size();
  EXPECT_EQ(dirs, 2475u);
  EXPECT_EQ(t_.FakeRuns().size(), 1u);
  drxtest::RemoveTree(s_);
  r = t_.Run(tail);
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(setupfx::Entries(s_), std::vector<std::string>{"installActions" + kTs + ".log"});
}

// A rerun into the bootstrap location of a killed one: the cut copies it
// left beside the files are taken over, not left in the installer's tree.
TEST_F(Bootstrap, ARerunTakesOverTheCutCopiesOfAKilledOne) {
  std::string jre = t_.MakeJre("jre");
  std::string dest = t_.root() + "\\boot";
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\n");
  t_.Put("install\\jlib\\own.jar", "j");
  drxtest::MakeDirs(dest + "\\kst\\jlib");
  drxtest::WriteFile(dest + "\\kst\\jlib\\own.jar.setup.tmp", "cut");
  RunResult r = t_.Run("-bootstrapOnly -timestamp " + kTs + " -jreLoc " + jre + " BOOTSTRAP_LOC=" + dest);
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(drxtest::ReadFile(dest + "\\kst\\jlib\\own.jar"), "j");
  EXPECT_EQ(setupfx::Entries(dest + "\\kst\\jlib"), std::vector<std::string>{"own.jar"});
}

}  // namespace
