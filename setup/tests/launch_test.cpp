// The installer's start, end to end: the command line the (stand-in) Java
// runtime receives, the wait, the exit code, PATH and the clean-up.
#include <gtest/gtest.h>

#include <algorithm>

#include "launch.h"
#include "setup_fixture.h"

using drxtest::Lf;
using drxtest::RunResult;
using setupfx::FakeRun;
using setupfx::SetupTree;

namespace {

// The stamp every run gets with -timestamp. The scratch directory (DrxInstall plus stamp under the
// tree's TEMP) and the install log (installActions plus stamp plus .log) are both named from it,
// so each test can predict those paths.
const std::string kTs = "2026-01-02_03-04-05PM";

// Builds the expected -cp value, its quotes included. The order is: scratch s, then ext, then
// thirteen jars under core, four under mend, two more under core, the help and UI jars under inst,
// then the added text, then the last inst jars. Every entry ends with ';' except the last, which
// ends with the closing quote. With ext empty the value starts "\"S;;", because the empty ext
// keeps its separator.
std::string Classpath(const std::string& s, const std::string& core, const std::string& inst,
                      const std::string& mend, const std::string& ext = "", const std::string& added = "") {
  std::string cp = "\"" + s + ";" + ext + ";";
  // Each jar is written as core\name; so the directory argument needs no trailing backslash.
  for (const char* j : {"DrxInstaller.jar", "kst.jar", "quickinst.jar", "xmlreaderv2.jar", "common.jar",
                        "DrxInstallerNet.jar", "admCfg.jar", "admcfgutl.jar", "DrxPrereq.jar", "jsch.jar",
                        "rshell.jar", "remoteops.jar", "webclient.jar"})
    cp += core + "\\" + j + ";";
  // The tests pass install\jlib as mend while core and inst are ..\jlib, so these four jars are
  // the only absolute entries.
  for (const char* j : {"DrxSuiteInstaller.jar", "mendkit.jar", "mendkitactions.jar", "mendkitprereq.jar"})
    cp += mend + "\\" + j + ";";
  cp += core + "\\mendkitutil.jar;" + core + "\\DrxCheckPoint.jar;";
  for (const char* j : {"SetupImages.jar", "SetupHelp.jar", "SetupHelp_de.jar", "SetupHelp_es.jar",
                        "SetupHelp_fr.jar", "SetupHelp_it.jar", "SetupHelp_ja.jar", "SetupHelp_ko.jar",
                        "SetupHelp_pt_BR.jar", "SetupHelp_zh_CN.jar", "SetupHelp_zh_TW.jar", "drovix_ice.jar",
                        "helpcommon.jar", "helpview.jar", "uikit3.jar", "uikit3-access.jar", "uiaccess.jar"})
    cp += inst + "\\" + j + ";";
  // ADDTO_CLASSPATH pieces, already resolved by the caller, sit between the help jars and
  // juikit4.jar; a test that sets them must expect them exactly here.
  cp += added;
  cp += inst + "\\juikit4.jar;" + inst + "\\drxi18n-collation.jar;" + inst + "\\drxi18n-mapping.jar;" + inst +
        "\\jextras.jar;" + inst + "\\xmlcore.jar;" + inst + "\\ctlsvc.jar;" + inst + "\\ctlsvcqsv.jar\"";
  return cp;
}

// A product layout with ..\jlib beside the installer and a Java home.
class Launch : public ::testing::Test {
 protected:
  void SetUp() override {
    drxtest::MakeDirs(t_.root() + "\\jlib");
    jre_ = t_.MakeJre("jre");
    s_ = t_.tmp() + "\\DrxInstall" + kTs;
  }
  // extra is appended as it is, so it must begin with a blank.
  std::string Tail(const std::string& extra = "") const {
    return "-silent -timestamp " + kTs + " -jreLoc " + jre_ + extra;
  }
  // What the clean-up leaves: the install log.
  static std::vector<std::string> Logs() { return {"installActions" + kTs + ".log"}; }
  // A silent run that waits for nothing and ends with 0: the installer's
  // start record.
  FakeRun RunSilently(const std::string& tail) const {
    DeleteFileA(t_.FakeLogPath().c_str());
    // -noWait makes setup end without waiting for the installer; an exit code of 0 is still
    // expected.
    RunResult r = t_.Run("-silent -noWait -timestamp " + kTs + tail);
    EXPECT_EQ(r.exit_code, 0u) << tail << "\n" << r.out;
    return OnlyInstallerRun();
  }
  // Exactly one record is expected. When there is none, an empty FakeRun is returned so that the
  // callers' later checks fail instead of indexing an empty vector.
  FakeRun OnlyInstallerRun() const {
    std::vector<FakeRun> runs = t_.FakeRuns();
    EXPECT_EQ(runs.size(), 1u);
    return runs.empty() ? FakeRun{} : runs.back();
  }
  SetupTree t_{"launch"};
  std::string jre_, s_;
};

TEST_F(Launch, WaitedRunCommandLineExitCodeAndCleanUp) {
  t_.PutParam("[Drovix]\n");
  RunResult r = t_.Run(Tail(), {{"FAKEJAVA_RC", "17"}});
  EXPECT_EQ(r.exit_code, 17u) << r.out;
  FakeRun run = OnlyInstallerRun();
  std::string inst = t_.install();
  // The doubled and tripled blanks are part of what setup writes, so this byte-for-byte comparison
  // also fixes the spacing. The user's tail is repeated after the stamp and is followed by one
  // blank.
  std::string expected =
      "\"" + jre_ + "\\bin\\java.exe\"  -Ddrovix.installer.library_loc=\"..\\lib\\win64\" "
      "-Ddrovix.installer.kst_loc=\"" + inst + "\\..\" -Ddrovix.installer.bootstrap=FALSE "
      "-Ddrovix.installer.startup_location=\"" + inst + "\" -Ddrovix.installer.jre_loc=\"..\\..\\jdk\\jre\" "
      "-Ddrovix.installer.exec_location=\"" + inst + "\\setup.exe\"  -Ddrovix.installer.nlsEnabled=\"TRUE\"  "
      "-Ddrovix.installer.prereqConfigLoc=\"\"   -cp " + Classpath(s_, "..\\jlib", "..\\jlib", inst + "\\jlib") +
      " drovix.admkit.kii.kiic.KiicInstaller -scratchPath \"" + s_ + "\"  -sourceType network -timestamp " + kTs +
      " " + Tail() + " ";
  EXPECT_EQ(run.cmdline, expected);
  EXPECT_EQ(run.cwd, inst);
  // dwFlags 1 is STARTF_USESHOWWINDOW and wShowWindow 1 is SW_SHOWNORMAL.
  EXPECT_EQ(run.startf, "STARTF=1 SHOW=1");
  // The size is checked first so that the substr below cannot start before the string; 14 is the
  // length of ";..\lib\win64;".
  EXPECT_GE(run.path.size(), 14u);
  EXPECT_EQ(run.path.substr(run.path.size() - 14), ";..\\lib\\win64;") << run.path;
  // Setup removes everything else in the scratch directory after a waited run, and the install log
  // is the only entry left.
  EXPECT_EQ(setupfx::Entries(s_), Logs());  // cleaned up after the waited run, but for the log
  EXPECT_NE(Lf(r.out).find("[S_STARTINSTALLERMSG] Kitsetter\n"), std::string::npos);
}

// The program's own path is never read as part of the command: a folder
// whose name holds "-J" or the name of an operation changes nothing.
TEST(LaunchFromFolder, ProgramPathIsNoPartOfTheCommand) {
  // Each name holds text that a substring search would take for an option: "-Jan" looks like a -J
  // option, "cleanup" and "timestamp" look like switches.
  const char* folders[] = {"kit-Jan2024", "db-cleanup-kit", "kit-timestamp-x"};
  // One Java home, in its own tree, is shared by the three kit trees.
  SetupTree jre_home("fromfolder");
  for (const char* folder : folders) {
    SetupTree t(folder);
    drxtest::MakeDirs(t.root() + "\\jlib");
    std::string jre = jre_home.MakeJre("jre");
    t.PutParam("[Drovix]\n");
    RunResult r = t.Run("-silent -timestamp " + kTs + " -jreLoc " + jre);
    EXPECT_EQ(r.exit_code, 0u) << folder << "\n" << r.out;
    std::vector<FakeRun> runs = t.FakeRuns();
    ASSERT_EQ(runs.size(), 1u) << folder;
    const std::string& cmd = runs[0].cmdline;
    std::string inst = t.install();
    EXPECT_NE(cmd.find("-Ddrovix.installer.startup_location=\"" + inst + "\" "), std::string::npos) << cmd;
    // When prereqConfigLoc is missing, find returns npos, and std::min turns it into size(), so
    // substr yields an empty string instead of throwing.
    std::string tail = cmd.substr(std::min(cmd.size(), cmd.find("-Ddrovix.installer.prereqConfigLoc=")));
    const std::string no_options = "-Ddrovix.installer.prereqConfigLoc=\"\"   -cp ";
    // Nothing from the folder name stands between prereqConfigLoc and -cp, so no Java option was
    // read from the path.
    EXPECT_EQ(tail.compare(0, no_options.size(), no_options), 0) << tail;
    // The default main class shows that no operation was chosen from the folder name.
    EXPECT_NE(tail.find(" drovix.admkit.kii.kiic.KiicInstaller -scratchPath "), std::string::npos)
        << tail.substr(std::min(tail.size(), tail.find("ctlsvcqsv.jar")));
    EXPECT_NE(cmd.find(" -timestamp " + kTs + " "), std::string::npos) << cmd;
  }
}

// A name=value word before JVM_OPTIONS gives it nothing of its value.
TEST_F(Launch, JvmOptionsWordAfterAnotherWord) {
  t_.PutParam("[Drovix]\n");
  // The quoted CLUSTER_NODES word, with its braces and comma, comes before JVM_OPTIONS.
  RunResult r = t_.Run(Tail(" \"CLUSTER_NODES={n1,n2}\" JVM_OPTIONS=\"-Dx=1\""));
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  FakeRun run = OnlyInstallerRun();
  // Only -Dx=1, the JVM_OPTIONS value without its quotes, appears among the Java options.
  EXPECT_NE(run.cmdline.find("-Ddrovix.installer.prereqConfigLoc=\"\"   -Dx=1 -cp "), std::string::npos)
      << run.cmdline;
}

// -noCleanupOnExit keeps the scratch directory, so the whole install log can be read from s_.
TEST_F(Launch, KeepsDirectoryAndLogsVersion) {
  t_.PutParam("[Drovix]\nKST_VERSION=12.1.0.0.0\n");
  RunResult r = t_.Run(Tail(" -noCleanupOnExit"));
  EXPECT_EQ(r.exit_code, 0u);
  std::string log = Lf(drxtest::ReadFile(s_ + "\\installActions" + kTs + ".log").value_or(""));
  EXPECT_NE(log.find("[S_USING_PARAMFILE] " + t_.install() + "\\drxparam.ini\n"), std::string::npos) << log;
  // The blank after the version is part of the logged line.
  EXPECT_NE(log.find("INFO: Kit Version 12.1.0.0.0 \n"), std::string::npos) << log;
}

// BOOTSTRAP=T makes setup copy the kit into scratch before it starts the installer; the run is not
// waited for, because -waitForCompletion is absent.
TEST_F(Launch, NotWaitingReturnsStillActive) {
  t_.PutParam("[Drovix]\nBOOTSTRAP=T\n");
  // The bootstrap copy takes the installer from the startup location (with
  // ..\jlib it would copy the product root, which holds the copy itself).
  drxtest::RemoveTree(t_.root() + "\\jlib");
  std::string hold = t_.Put("hold", "x");
  // Not captured: the installer, still running, would hold the pipes.
  drxtest::RunSpec launch;
  launch.raw_command_line = t_.Command(Tail());
  launch.env = t_.BaseEnv();
  launch.env["FAKEJAVA_HOLD"] = hold;
  launch.cwd = t_.install();
  // With capture off, the test harness does not wait for inherited pipes to close while the held
  // installer still runs.
  launch.capture = false;
  RunResult r = drxtest::Run(launch);
  // 259 is STILL_ACTIVE, the exit code this test expects from setup when it does not wait for the
  // installer.
  EXPECT_EQ(r.exit_code, 259u);
  EXPECT_TRUE(drxtest::DirExists(s_));  // not waited: nothing removed
  // The installer runs on until told to stop.
  std::vector<FakeRun> runs = t_.WaitForFakeRuns(1);
  ASSERT_EQ(runs.size(), 1u);
  FakeRun run = runs[0];
  DeleteFileA(hold.c_str());
  // The bootstrap copy lives in s_\kst, and kst_loc points the installer there.
  EXPECT_NE(run.cmdline.find("-Ddrovix.installer.kst_loc=\"" + s_ + "\\kst\" -Ddrovix.installer.bootstrap=TRUE "),
            std::string::npos);
  EXPECT_NE(run.cmdline.find("-Ddrovix.installer.extjre=\"true\"  "), std::string::npos);
  EXPECT_EQ(run.cwd, t_.tmp());  // bootstrap runs start in the scratch base
  // With -waitForCompletion the same run waits and cleans up.
  drxtest::RemoveTree(s_);
  DeleteFileA(t_.FakeLogPath().c_str());
  r = t_.Run(Tail(" -waitForCompletion"), {{"FAKEJAVA_RC", "3"}});
  EXPECT_EQ(r.exit_code, 3u);
  EXPECT_EQ(setupfx::Entries(s_), Logs());
}

// Silent runs use java.exe. -noconsole switches to javaw.exe unless -debug is also given, and then
// java.exe is kept.
TEST_F(Launch, ExecutableByMode) {
  t_.PutParam("[Drovix]\n");
  const struct { const char* extra; const char* exe; } cases[] = {
      {"", "java.exe"}, {" -noconsole", "javaw.exe"}, {" -noconsole -debug", "java.exe"},
  };
  for (const auto& c : cases) {
    DeleteFileA(t_.FakeLogPath().c_str());
    RunResult r = t_.Run(Tail(c.extra));
    EXPECT_EQ(r.exit_code, 0u) << c.extra;
    FakeRun run = OnlyInstallerRun();
    ASSERT_FALSE(run.args.empty());
    EXPECT_EQ(run.args[0], jre_ + "\\bin\\" + c.exe) << c.extra;
  }
  // A GUI run (not silent) uses javaw.exe.
  DeleteFileA(t_.FakeLogPath().c_str());
  RunResult r = t_.Run("-timestamp " + kTs + " -jreLoc " + jre_);
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(OnlyInstallerRun().args.at(0), jre_ + "\\bin\\javaw.exe");
}

// INSTALL_ONECLICK_CLASS in the parameter file gives the main class for -oneclick; every other
// operation has a built-in class.
TEST_F(Launch, MainClassPerOperation) {
  t_.PutParam("[Drovix]\nINSTALL_ONECLICK_CLASS=my.OneClick\n");
  const struct { const char* op; const char* cls; } cases[] = {
      {"", "drovix.admkit.kii.kiic.KiicInstaller"},
      {" -relink", "drovix.admkit.kii.kiis.KiisMakeDeps"},
      {" -detachHome", "drovix.admkit.kii.kiic.KiicDetachHome"},
      {" -cleanup", "drovix.admkit.kii.kiic.KiicCleanup"},
      {" -saveInventory", "drovix.admkit.kii.kiic.KiicSaveInventory"},
      {" -updateHomeDeps", "drovix.admkit.kii.kiic.KiicUpdateHomeDeps"},
      {" -oneclick", "my.OneClick"},
  };
  for (const auto& c : cases) {
    DeleteFileA(t_.FakeLogPath().c_str());
    RunResult r = t_.Run(Tail(c.op), {{"FAKEJAVA_RC", "5"}});
    EXPECT_EQ(r.exit_code, 5u) << c.op;
    FakeRun run = OnlyInstallerRun();
    // The main class is the second word after -cp: first the -cp word, then the classpath, then
    // the class.
    auto cp = std::find(run.args.begin(), run.args.end(), "-cp");
    ASSERT_TRUE(cp != run.args.end() && cp + 2 < run.args.end()) << c.op;
    EXPECT_EQ(*(cp + 2), c.cls) << c.op;
  }
}

TEST_F(Launch, AddNodeRunsSilentAfterTheStamp) {
  t_.PutParam("[Drovix]\n");
  RunResult r = t_.Run("-timestamp " + kTs + " -jreLoc " + jre_ + " -addNode");
  EXPECT_EQ(r.exit_code, 0u);
  FakeRun run = OnlyInstallerRun();
  // -addNode puts -silent and a second -timestamp after the stamp setup itself passes.
  std::string tail = "-sourceType network -timestamp " + kTs + " -silent -timestamp ";
  EXPECT_NE(run.cmdline.find(tail), std::string::npos) << run.cmdline;
  EXPECT_EQ(run.args.at(0), jre_ + "\\bin\\java.exe");  // -addNode is silent from the start
}

// Outside silent mode, the words after my.OneClick are a second command: the javaw.exe path, and
// later the default installer class with -cp two words before it.
TEST_F(Launch, OneClickRepeatsTheCommandOutsideSilentMode) {
  t_.PutParam("[Drovix]\nINSTALL_ONECLICK_CLASS=my.OneClick\n");
  RunResult r = t_.Run("-timestamp " + kTs + " -jreLoc " + jre_ + " -oneclick");
  EXPECT_EQ(r.exit_code, 0u);
  std::vector<std::string> a = OnlyInstallerRun().args;
  auto one = std::find(a.begin(), a.end(), "my.OneClick");
  ASSERT_TRUE(one != a.end());
  EXPECT_EQ(*(one + 1), jre_ + "\\bin\\javaw.exe");
  auto second = std::find(one + 1, a.end(), "drovix.admkit.kii.kiic.KiicInstaller");
  ASSERT_TRUE(second != a.end());
  EXPECT_EQ(*(second - 2), "-cp");
}

// Every option the parameter file can set: memory and boot options, copy threads, source, NLS, an
// OS parameter, extra library and binary directories, and classpath additions.
TEST_F(Launch, OptionsSourceAndPath) {
  t_.PutParam("[Drovix]\nJRE_MEMORY_OPTIONS=-Xms64m  -Xmx256m\nJRE_BOOT_OPTIONS=-Xboot1\nCOPY_THREADS=00\n"
              "SOURCE=products.xml\nNLS_ENABLED=FALSE\nJRE_OSDPARAM=-Dosd=1\nEXT_LIB=ext\\lib\nEXT_BIN=my\\ext\\bin\n"
              "ADDTO_CLASSPATH=a.jar;b.jar;\n");
  // JVM_OPTIONS holds two words, -memory is given, and -J-J-Dz=9 reaches the installer as -Dz=9.
  RunResult r = t_.Run("-silent -timestamp " + kTs + " -jreLoc " + jre_ + " -noCleanupOnExit JVM_OPTIONS=\"-Dj=1 -Dk=2\" -memory -J-J-Dz=9");
  EXPECT_EQ(r.exit_code, 0u);
  FakeRun run = OnlyInstallerRun();
  const std::vector<std::string>& a = run.args;
  auto at = [&](const std::string& v) { return std::find(a.begin(), a.end(), v); };
  // JRE_OSDPARAM comes right after the executable, ahead of every system property.
  ASSERT_TRUE(at("-Dosd=1") == a.begin() + 1);
  // COPY_THREADS is passed exactly as written; "00" is not turned into a number.
  EXPECT_TRUE(at("-Ddrovix.installer.copythreads=00") != a.end());
  EXPECT_TRUE(at("-Ddrovix.installer.nlsEnabled=FALSE") != a.end());
  auto ms = at("-Xms64m");
  ASSERT_TRUE(ms != a.end());
  // The eight words from -Xms64m are: the two memory options (the double blank between them makes
  // no empty word), the two JVM_OPTIONS words, the -J option, the boot option, -verbose:gc and
  // -cp.
  std::vector<std::string> options(ms, ms + 8);
  EXPECT_EQ(options, (std::vector<std::string>{"-Xms64m", "-Xmx256m", "-Dj=1", "-Dk=2", "-Dz=9", "-Xboot1",
                                                "-verbose:gc", "-cp"}));
  // The ADDTO_CLASSPATH pieces a.jar and b.jar are placed in the scratch directory, and each keeps
  // its trailing ';'.
  std::string cp = Classpath(s_, "..\\jlib", "..\\jlib", t_.install() + "\\jlib", "",
                             s_ + "\\a.jar;" + s_ + "\\b.jar;");
  EXPECT_EQ(*(at("-cp") + 1), cp.substr(1, cp.size() - 2));  // one argument, without its quotes
  // The relative SOURCE is joined to the install directory.
  EXPECT_EQ(*(at("-sourceLoc") + 1), t_.install() + "\\products.xml");
  // PATH: S\ext\bin and S\ext\lib in front, the library directory behind.
  std::string front = s_ + "\\ext\\bin;" + s_ + "\\ext\\lib;";
  EXPECT_EQ(run.path.substr(0, front.size()), front) << run.path;
  // With EXT_BIN and EXT_LIB set, PATH ends with the library directory followed by two more
  // separators.
  EXPECT_EQ(run.path.substr(run.path.size() - 16), ";..\\lib\\win64;;;") << run.path;
}

TEST_F(Launch, ValuesWithBlanksQuotesAndTrailingBackslashes) {
  // The SOURCE value holds a blank, a double quote and a trailing backslash, each of which must
  // survive quoting.
  t_.PutParam("[Drovix]\nSOURCE=sub dir\\a\"b\\\n");
  std::string start = t_.root() + "\\start dir\\";
  // The scratch directory ends with a backslash, and its name starts like the directories setup
  // makes itself.
  std::string scratch = t_.root() + "\\DrxInstall mine\\";
  drxtest::MakeDirs(scratch);
  RunResult r = t_.Run("-silent -timestamp " + kTs + " -jreLoc " + jre_ + " -rstartupLoc " + start +
                       " -rscratchPath " + scratch);
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  FakeRun run = OnlyInstallerRun();
  const std::vector<std::string>& a = run.args;
  auto at = [&](const std::string& v) { return std::find(a.begin(), a.end(), v); };
  // The startup location keeps its trailing backslash and arrives as one argument, blank included.
  EXPECT_TRUE(at("-Ddrovix.installer.startup_location=" + start) != a.end()) << run.cmdline;
  auto sp = at("-scratchPath");
  ASSERT_TRUE(sp != a.end());
  EXPECT_EQ(*(sp + 1), scratch.substr(0, scratch.size() - 1));  // one spelling, no trailing backslash
  EXPECT_EQ(*(sp + 2), "-sourceLoc");
  // Because the start directory ends with a backslash, SOURCE is joined to it without a second
  // one, and the quote and trailing backslash arrive intact.
  EXPECT_EQ(*(sp + 3), start + "sub dir\\a\"b\\");
  EXPECT_EQ(*(sp + 4), "-sourceType");
  // The run's own directory (named like one) is emptied after the wait.
  EXPECT_EQ(setupfx::Entries(scratch), Logs());
}

// A scratch directory that holds files this run did not make is left as it was, and the log says
// so.
TEST_F(Launch, ForeignScratchDirectoryIsKept) {
  t_.PutParam("[Drovix]\n");
  std::string mine = t_.root() + "\\mine";
  drxtest::MakeDirs(mine);
  t_.Put("mine\\precious.txt", "keep");
  RunResult r = t_.Run(Tail(" -rscratchPath " + mine));
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(drxtest::ReadFile(mine + "\\precious.txt"), "keep");
  std::string log = Lf(drxtest::ReadFile(mine + "\\installActions" + kTs + ".log").value_or(""));
  EXPECT_NE(log.find("INFO: " + mine + " was not made by this run and is not removed.\n"), std::string::npos) << log;
}

TEST_F(Launch, MissingJavaAndWrongKind) {
  t_.PutParam("[Drovix]\n");
  RunResult r = t_.Run("-silent -timestamp " + kTs + " -jreLoc " + t_.root() + "\\nojre");
  // 4294967295 is -1 as an unsigned 32-bit exit code.
  EXPECT_EQ(r.exit_code, 4294967295u);
  // The message names the java.exe setup looked for and the version 1.4; silent mode then prompts
  // for Enter.
  EXPECT_NE(Lf(r.out).find("[S_ERJRENFD] " + t_.root() + "\\nojre\\bin\\java.exe 1.4\n[S_ENTER_ENTER]\n"),
            std::string::npos) << r.out;
  EXPECT_TRUE(t_.FakeRuns().empty());
  // Even a run that fails before the launch cleans its scratch directory down to the log.
  EXPECT_EQ(setupfx::Entries(s_), Logs());

  // A lib\rt.jar file makes the Java home count as a JRE, so USEJDKONLY=TRUE rejects it and
  // USEJREONLY=TRUE accepts it.
  t_.Put("jre\\lib\\rt.jar", "");
  t_.PutParam("[Drovix]\nUSEJDKONLY=TRUE\n");
  r = t_.Run(Tail());
  EXPECT_EQ(r.exit_code, 4294967295u);
  EXPECT_NE(Lf(r.out).find("\n\n[S_INVALID_JDK_HOME]\n"), std::string::npos) << r.out;
  t_.PutParam("[Drovix]\nUSEJREONLY=TRUE\n");
  r = t_.Run(Tail());
  EXPECT_EQ(r.exit_code, 0u);  // lib\rt.jar makes it a JRE
  EXPECT_EQ(t_.FakeRuns().size(), 1u);
}

TEST_F(Launch, DebugListing) {
  t_.PutParam("[Drovix]\n");
  RunResult r = t_.Run(Tail(" -debug -noCleanupOnExit"));
  EXPECT_EQ(r.exit_code, 0u);
  std::string out = Lf(r.out);
  EXPECT_NE(out.find("[S_LDLIBPATH_VAR]\n ..\\lib\\win64\n"), std::string::npos) << out;
  // In -debug mode a line of 55 dashes comes before the argument count on the console.
  EXPECT_NE(out.find(std::string(55, '-') + "\n[S_TOTAL_ARGS] "), std::string::npos);
  EXPECT_NE(out.find("Arg:0:\"" + jre_ + "\\bin\\java.exe\" :\n"), std::string::npos);
  EXPECT_NE(out.find("[S_JVMLOADMSG] \"" + jre_ + "\\bin\\java.exe\" \n"), std::string::npos);
  std::string log = Lf(drxtest::ReadFile(s_ + "\\installActions" + kTs + ".log").value_or(""));
  EXPECT_NE(log.find("\n[S_TOTAL_ARGS] "), std::string::npos) << log;
  EXPECT_NE(log.find("[S_CMDLINE_ARG_ELTS]\n\"" + jre_ + "\\bin\\java.exe\" \n"), std::string::npos) << log;
}

// The check returns 1 for a key it can write under and 0 for a key that does not exist, and in
// both cases leaves no drovix_kst_tmp key or value behind.
TEST(LaunchUnit, RegistryWriteTestLeavesNoTrace) {
  EXPECT_EQ(setup::CheckRegistryWriteAccess(HKEY_LOCAL_MACHINE, "Software"), 1);
  EXPECT_FALSE(drxtest::RegKeyExists(HKEY_LOCAL_MACHINE, "Software\\drovix_kst_tmp"));
  EXPECT_FALSE(drxtest::RegReadString(HKEY_LOCAL_MACHINE, "Software", "drovix_kst_tmp"));
  EXPECT_EQ(setup::CheckRegistryWriteAccess(HKEY_LOCAL_MACHINE, "Software\\NoSuchKeyForDrovix"), 0);
}

// A key and a value already named drovix_kst_tmp must come through the check with their contents
// unchanged.
TEST(LaunchUnit, RegistryWriteTestKeepsWhatItDidNotMake) {
  // A key of that name with a value of its own, and a value of that name.
  drxtest::RegKeyFixture theirs(HKEY_LOCAL_MACHINE, "Software\\drovix_kst_tmp");
  ASSERT_TRUE(theirs.SetString("mine", "keep"));
  drxtest::RegKeyFixture software(HKEY_LOCAL_MACHINE, "Software");
  ASSERT_TRUE(software.SetString("drovix_kst_tmp", "their value"));
  EXPECT_EQ(setup::CheckRegistryWriteAccess(HKEY_LOCAL_MACHINE, "Software"), 1);
  EXPECT_EQ(drxtest::RegReadString(HKEY_LOCAL_MACHINE, "Software\\drovix_kst_tmp", "mine"), "keep");
  EXPECT_EQ(drxtest::RegReadString(HKEY_LOCAL_MACHINE, "Software", "drovix_kst_tmp"), "their value");
}

// Runs at the same time (threads here) never take each other's test value
// for one that was there before: every test passes, and none is left.
TEST(LaunchUnit, RegistryWriteTestsAtTheSameTime) {
  // Four threads each make 400 checks, 1600 in all, against the same key.
  constexpr int kThreads = 4, kCalls = 400;
  // The lambda below has no captures, so it can convert to a thread routine; it can reach only
  // static and constexpr names, which is why the counter is static and is reset here for each run.
  static volatile LONG failed = 0;
  failed = 0;
  auto body = [](void*) -> DWORD {
    for (int i = 0; i < kCalls; ++i) {
      if (setup::CheckRegistryWriteAccess(HKEY_LOCAL_MACHINE, "Software") != 1) InterlockedIncrement(&failed);
    }
    return 0;
  };
  std::vector<drxtest::Handle> threads;
  std::vector<HANDLE> waits;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back(CreateThread(nullptr, 0, static_cast<LPTHREAD_START_ROUTINE>(body), nullptr, 0, nullptr));
    waits.push_back(threads.back().get());
  }
  WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), TRUE, INFINITE);
  EXPECT_EQ(failed, 0);
  common::RegKey software;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, software.receive()), ERROR_SUCCESS);
  int left = 0;
  char name[256];
  // Every value name that starts with the 14 characters of drovix_kst_tmp counts, whether suffixed
  // or not.
  for (DWORD i = 0;; ++i) {
    // n is reset on each pass because RegEnumValueA overwrites it with the length of the name it
    // returns.
    DWORD n = sizeof name;
    if (RegEnumValueA(software.get(), i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (strncmp(name, "drovix_kst_tmp", 14) == 0) ++left;
  }
  EXPECT_EQ(left, 0);
  EXPECT_FALSE(drxtest::RegKeyExists(HKEY_LOCAL_MACHINE, "Software\\drovix_kst_tmp"));
}

TEST(LaunchUnit, QuotingRule) {
  const struct { const char* in; const char* out; } cases[] = {
      {"C:\\plain path", "C:\\plain path"}, {"C:\\x\\", "C:\\x\\\\"}, {"a\"b", "a\\\"b"},
      {"a\\\"b", "a\\\\\\\"b"}, {"", ""}, {"\\\\server\\share", "\\\\server\\share"},
  };
  for (const auto& c : cases) EXPECT_EQ(setup::QuoteValue(c.in), c.out) << c.in;
  // Words splits on blanks and drops empty words, so leading, trailing and repeated blanks yield
  // nothing.
  EXPECT_EQ(setup::Words("  a  b c "), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace

namespace {

TEST_F(Launch, StartFailureSaysWhyWaitsForEnterAndCleansUp) {
  t_.PutParam("[Drovix]\n");
  t_.Put("badjre\\bin\\java.exe", "not a program");
  // The "\n" fed to standard input answers the Enter prompt of the silent failure.
  RunResult r = t_.Run("-silent -timestamp " + kTs + " -jreLoc " + t_.root() + "\\badjre", {}, std::string("\n"));
  // The code is neither success, nor STILL_ACTIVE, nor the -1 that setup uses for its own errors.
  EXPECT_NE(r.exit_code, 0u);
  EXPECT_NE(r.exit_code, 259u);
  EXPECT_NE(r.exit_code, 4294967295u);
  // The exit code is the error code, and the text names it.
  std::string line = "[S_ERGOSLST] CreateKSTProcess() " + std::to_string(r.exit_code) + "\n[S_ENTER_ENTER]\n";
  EXPECT_NE(Lf(r.out).find(line), std::string::npos) << r.out;
  EXPECT_TRUE(t_.FakeRuns().empty());
  EXPECT_EQ(setupfx::Entries(s_), Logs());
}

// 500 "a;" pieces, each put into the classpath as a path in scratch, make the command line longer
// than CreateProcess takes. Setup reports 206 and starts nothing, rather than a shortened command.
TEST_F(Launch, OverlongCommandLineIsNeverStartedCut) {
  std::string pieces;
  while (pieces.size() < 1000) pieces += "a;";
  t_.PutParam("[Drovix]\nADDTO_CLASSPATH=" + pieces + "\n");
  RunResult r = t_.Run(Tail(" -noWait"));
  EXPECT_EQ(r.exit_code, 206u);  // ERROR_FILENAME_EXCED_RANGE
  EXPECT_NE(Lf(r.out).find("[S_ERGOSLST] CreateKSTProcess() 206\n"), std::string::npos) << r.out;
  EXPECT_TRUE(t_.FakeRuns().empty());
}

TEST_F(Launch, AbsoluteSourceAndCoreLocationAreUsedUnchanged) {
  // With jlib gone, KST_CORE_LOCATION alone decides the core location.
  drxtest::RemoveTree(t_.root() + "\\jlib");  // else ..\jlib would name the core location
  std::string source = t_.root() + "\\media\\products.xml";
  std::string core = t_.root() + "\\core";
  t_.PutParam("[Drovix]\nSOURCE=" + source + "\nKST_CORE_LOCATION=" + core + "\n");
  RunResult r = t_.Run(Tail());
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  FakeRun run = OnlyInstallerRun();
  auto at = std::find(run.args.begin(), run.args.end(), "-sourceLoc");
  ASSERT_TRUE(at != run.args.end() && at + 1 != run.args.end());
  EXPECT_EQ(*(at + 1), source);
  // The core location is used unchanged for kst_loc, and the library location is core\lib\win64.
  EXPECT_TRUE(std::find(run.args.begin(), run.args.end(), "-Ddrovix.installer.kst_loc=" + core) != run.args.end())
      << run.cmdline;
  EXPECT_TRUE(std::find(run.args.begin(), run.args.end(),
                        "-Ddrovix.installer.library_loc=" + core + "\\lib\\win64") != run.args.end());
}

TEST_F(Launch, BigClusterOnlyAsTheWholeTail) {
  // The tail is the one word: the runtime comes from the parameter file.
  t_.Put("jre\\Expanded\\.keep", "");
  t_.PutParam("[Drovix]\nJRE_LOCATION=" + jre_ + "\n");
  RunResult r = t_.Run("-bigCluster");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  FakeRun run = OnlyInstallerRun();
  ASSERT_FALSE(run.args.empty());
  // When -bigCluster is the only word, the installer gets -setCustomNodelist in its place, and
  // -bigCluster itself never appears.
  EXPECT_EQ(run.args.back(), "-setCustomNodelist");
  EXPECT_EQ(run.cmdline.find("-bigCluster"), std::string::npos);
  // Within a longer tail the word stays as it is.
  DeleteFileA(t_.FakeLogPath().c_str());
  r = t_.Run(Tail(" -bigCluster"));
  EXPECT_EQ(r.exit_code, 0u);
  run = OnlyInstallerRun();
  ASSERT_FALSE(run.args.empty());
  EXPECT_EQ(run.args.back(), "-bigCluster");
}

// A switch is a word of its own too: a path on the command line whose name
// holds one (a kit below C:\db-cleanup, a runtime in jre-relink) chooses
// no operation.
TEST_F(Launch, PathHoldingASwitchChoosesNoOperation) {
  std::string jre = t_.MakeJre("jre-relink");
  t_.PutParam("[Drovix]\n");
  // The parameter file lies below a folder named db-cleanup, so its path holds the text
  // "-cleanup".
  std::string param = t_.Put("db-cleanup\\drxparam.ini", "[Drovix]\n");
  const struct { std::string tail; const char* klass; } cases[] = {
      {" -jreLoc " + jre + " -paramFile " + param, "drovix.admkit.kii.kiic.KiicInstaller"},
      {" -jreLoc " + jre + " -paramFile " + param + " -cleanup", "drovix.admkit.kii.kiic.KiicCleanup"},
      {" -jreLoc " + jre + " \"-relink\"", "drovix.admkit.kii.kiis.KiisMakeDeps"},
  };
  for (const auto& c : cases) {
    FakeRun run = RunSilently(c.tail);
    // Index 11 is the main class when no Java options are given: the executable, eight system
    // properties, -cp and the classpath come before it.
    ASSERT_GE(run.args.size(), 12u) << c.tail;
    EXPECT_EQ(run.args[11], c.klass) << c.tail;
    drxtest::RemoveTree(s_);
  }
}

TEST_F(Launch, PrereqLocationBeforeFurtherSwitches) {
  // The blank in this path tests that the quoted value is taken whole.
  std::string prq = t_.root() + "\\my prq";
  drxtest::MakeDirs(prq);
  t_.PutParam("[Drovix]\n");
  for (const std::string& words : {"PREREQ_CONFIG_LOCATION=\"" + prq + "\" -noCleanupOnExit",
                                   "FROM_LOCATION=\"" + prq + "\\products.xml\" -noCleanupOnExit"}) {
    FakeRun run = RunSilently(" -jreLoc " + jre_ + " " + words);
    // PREREQ_CONFIG_LOCATION is used as given; FROM_LOCATION gives the directory of its file plus
    // \prereq, so prq\products.xml yields prq\prereq.
    std::string expected = words[0] == 'P' ? prq : prq + "\\prereq";
    EXPECT_NE(std::find(run.args.begin(), run.args.end(), "-Ddrovix.installer.prereqConfigLoc=" + expected),
              run.args.end())
        << words << "\n" << run.cmdline;
    drxtest::RemoveTree(s_);
  }
}

// A -J option is a word of its own: a path on the command line that holds
// "-J" (a folder named X-Java) is no Java option, and stays whole.
TEST_F(Launch, PathHoldingDashJIsNoJavaOption) {
  // The name of this Java home holds "-J".
  std::string jre = t_.MakeJre("X-Java");
  t_.PutParam("[Drovix]\n");
  const struct { std::string tail; std::vector<std::string> options; } cases[] = {
      {" -jreLoc " + jre, {}},
      {" -jreLoc " + jre + " -J-Dx=1", {"-Dx=1"}},
      {" -J-Xmx64m -jreLoc " + jre, {"-Xmx64m", "-jreLoc", jre}},
  };
  for (const auto& c : cases) {
    FakeRun run = RunSilently(c.tail);
    ASSERT_GE(run.args.size(), 10u) << c.tail;
    EXPECT_EQ(run.args[0], jre + "\\bin\\java.exe") << c.tail;
    // The Java options stand between the system properties and -cp.
    auto cp = std::find(run.args.begin(), run.args.end(), "-cp");
    ASSERT_NE(cp, run.args.end()) << c.tail;
    // Java options start at index 9, right after the executable and the eight system properties.
    std::vector<std::string> options(run.args.begin() + 9, cp);
    EXPECT_EQ(options, c.options) << c.tail;
    // With no Java option or with one, the last argument is the Java path, which shows that the
    // tail was passed on as a whole.
    if (c.options.empty() || c.options.size() == 1) {
      EXPECT_EQ(run.args.back(), jre) << c.tail;  // the tail is passed on whole
    }
    drxtest::RemoveTree(s_);
  }
}

// Paths are passed quoted, as a script passes "%JAVA_HOME%": the quotes
// are no part of the path, and a blank inside them does not end it.
TEST_F(Launch, QuotedPathValuesAreTakenWhole) {
  std::string dir = t_.root() + "\\my files";
  drxtest::MakeDirs(dir);
  std::string param = t_.Put("my files\\my.ini", "[Drovix]\nINSTALL_CLASS=my.Chosen\n");
  std::string jre = t_.MakeJre("my files\\jre");
  std::string scratch = dir + "\\scratch";
  t_.PutParam("[Drovix]\n");
  // For each case: the tail after the stamp, the Java home, the main class and the scratch path
  // the installer must get. The first case's class comes from the quoted parameter file.
  const struct { std::string tail; std::string java, klass, scratch; } cases[] = {
      {"-paramFile \"" + param + "\" -jreLoc " + jre_, jre_, "my.Chosen", s_},
      {"-paramFile \"" + t_.install() + "\\drxparam.ini\" -jreLoc \"" + jre + "\"", jre, "drovix.admkit.kii.kiic.KiicInstaller", s_},
      {"-jreLoc " + jre_ + " -rscratchPath \"" + scratch + "\"", jre_, "drovix.admkit.kii.kiic.KiicInstaller", scratch},
  };
  for (const auto& c : cases) {
    DeleteFileA(t_.FakeLogPath().c_str());
    RunResult r = t_.Run("-silent -noWait -timestamp " + kTs + " " + c.tail);
    EXPECT_EQ(r.exit_code, 0u) << c.tail << "\n" << r.out;
    EXPECT_EQ(r.out.find("[S_ERUSR_PARAMFILE_NOT_FOUND]"), std::string::npos) << r.out;
    FakeRun run = OnlyInstallerRun();
    // Index 11 is the class, 12 is -scratchPath and 13 is its value; these positions hold only
    // because no Java options are given.
    ASSERT_GE(run.args.size(), 14u) << c.tail << "\n" << r.out;
    EXPECT_EQ(run.args[0], c.java + "\\bin\\java.exe") << c.tail;
    EXPECT_EQ(run.args[11], c.klass) << c.tail;
    EXPECT_EQ(run.args[12], "-scratchPath") << c.tail;
    EXPECT_EQ(run.args[13], c.scratch) << c.tail;
    drxtest::RemoveTree(s_);
  }
}

// WM_APP is answered with wParam plus one, so the 41 that Sender sends comes back as 42.
LRESULT CALLBACK CountingProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP) return static_cast<LRESULT>(wp) + 1;
  return DefWindowProcA(w, msg, wp, lp);
}

struct Sender {
  HWND window;
  std::string hold;
  bool sent = false;
  DWORD_PTR answer = 0;
  static DWORD WINAPI Main(LPVOID p) {
    auto* s = static_cast<Sender*>(p);
    Sleep(300);  // the wait has begun
    // SendMessageTimeoutA returns only once the window's thread handles the message. That thread
    // is inside PumpWait, so a wait that dispatches sent messages answers within the 10 s limit.
    s->sent = SendMessageTimeoutA(s->window, WM_APP, 41, 0, SMTO_NORMAL, 10000, &s->answer) != 0;
    // The hold file is removed only after the answer, so the child, and with it PumpWait, outlasts
    // the send.
    DeleteFileA(s->hold.c_str());  // now the child may end
    return 0;
  }
};

TEST(LaunchUnit, PumpWaitDispatchesASentMessage) {
  drxtest::ScratchDir d("pump");
  WNDCLASSA wc{};
  wc.lpfnWndProc = CountingProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "DrxPumpWaitTest";
  RegisterClassA(&wc);
  // HWND_MESSAGE makes a message-only window: nothing is shown, but sent messages are still
  // delivered.
  HWND window = CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_TRUE(window);
  Sender sender{window, d.Put("hold", "x")};
  // Both variables are set before the child starts, so it inherits them; it then waits while the
  // hold file exists, for at most 60 s.
  drxtest::ScopedEnv hold("FAKEJAVA_HOLD", sender.hold);
  drxtest::ScopedEnv log("FAKEJAVA_LOG", d / "fj.log");
  std::string java = drxtest::TestDir() + "\\fakejre\\bin\\java.exe";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::vector<char> cmd(java.begin(), java.end());
  cmd.push_back('\0');
  ASSERT_TRUE(drxtest::StartProcess(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  common::ProcessHandles child(pi);
  // Only the process handle is needed, so the thread handle is closed at once.
  child.thread.reset();
  drxtest::Handle thread(CreateThread(nullptr, 0, Sender::Main, &sender, 0, nullptr));
  // PumpWait returns when the child exits, and the child exits only after Sender has removed the
  // hold file.
  setup::PumpWait(child.process.get());
  WaitForSingleObject(thread.get(), INFINITE);
  DestroyWindow(window);
  EXPECT_TRUE(sender.sent);  // answered while the wait ran, not after it
  EXPECT_EQ(sender.answer, 42u);
}

}  // namespace
