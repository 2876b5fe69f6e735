// setup's start-up, run end to end: the version mode, the catalogues, the
// parameter file, the temporary directory, the install log, the
// restricted operations and the jar-mode refusal.
#include <gtest/gtest.h>

#include <algorithm>

#include "setup_fixture.h"

using drxtest::Lf;
using drxtest::RunResult;
using setupfx::kDir;
using setupfx::kLog;
using setupfx::kStamp;
using setupfx::kTail;
using setupfx::SetupTree;

namespace {


TEST(VersionMode, PrintsVersionOrMissingFile) {
  const struct { const char* ini; const char* tail; const char* line; uint32_t code; } cases[] = {
      {"[Drovix]\nKST_VERSION=12.1.0.0.0\n", "-silent -Version", "Drovix Kitsetter: Version 12.1.0.0.0 \n", 0},
      {"[Drovix]\nKST_VERSION=\n", "-version", "Drovix Kitsetter: Version 1.7.0.0.0 \n", 0},
      {nullptr, "-version", "Unable to find drxparam.ini file \n", 1},
  };
  for (const auto& c : cases) {
    SetupTree t("ver", /*with_catalogue=*/false);  // the version mode reads no catalogue
    if (c.ini) t.PutParam(c.ini);
    RunResult r = t.Run(c.tail);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, c.code) << c.tail;
    EXPECT_EQ(Lf(r.out).substr(0, strlen(c.line)), c.line) << r.out;
  }
}

TEST(VersionMode, NeedsTheWordOnItsOwn) {
  SetupTree t("ver2", false);
  t.PutParam("[Drovix]\nKST_VERSION=12.1.0.0.0\n");
  RunResult r = t.Run("-versions");
  EXPECT_EQ(r.exit_code, 1u);  // an ordinary run, and there is no catalogue
  EXPECT_EQ(Lf(r.err), "\nERROR: Could not read any NLS message catalogue!\n");
  EXPECT_EQ(r.out.find("Version"), std::string::npos);
}

TEST(Startup, NoCatalogueAtAll) {
  SetupTree t("nonls", false);
  t.PutCatalogue("cons_xx.nls", setupfx::Records({"S_KST=x"}));
  RunResult r = t.Run(kTail);
  EXPECT_EQ(r.exit_code, 1u);
  EXPECT_EQ(Lf(r.err), "\nERROR: Could not read any NLS message catalogue!\n");
}

TEST(Startup, ParamFileFoundAndLogged) {
  SetupTree t("param");
  t.PutParam("[Drovix]\n");
  RunResult r = t.Run(kTail + " -EXECUTESYSPREREQS");
  EXPECT_EQ(r.exit_code, 4294967295u);
  std::string log = t.tmp() + "\\" + kDir + "\\" + kLog;
  EXPECT_EQ(t.Log(kDir, kLog), "[S_USING_PARAMFILE] " + t.install() + "\\drxparam.ini\n[S_EXIT_MSG] " + log + "\n");
  EXPECT_EQ(Lf(r.out), "[S_STARTINSTALLERMSG] Kitsetter\n[S_EXIT_MSG] " + log + "\n");
}

TEST(Startup, MissingUserParamFileFallsBack) {
  SetupTree t("uparam");
  t.PutParam("[Drovix]\n");
  std::string missing = t.root() + "\\none\\drxparam.ini";
  RunResult r = t.Run(kTail + " -EXECUTESYSPREREQS -paramFile " + missing);
  EXPECT_EQ(r.exit_code, 4294967295u);
  std::string used = t.install() + "\\drxparam.ini";
  std::string out = Lf(r.out);
  EXPECT_EQ(out.substr(0, out.find("[S_STARTINSTALLERMSG]")),
            "[S_ERUSR_PARAMFILE_NOT_FOUND] " + missing + "\n[S_DEF_PARAMFILE] " + used + "\n");
  std::string log = *t.Log(kDir, kLog);
  EXPECT_EQ(log.substr(0, log.find("[S_EXIT_MSG]")),
            "[S_ERUSR_PARAMFILE_NOT_FOUND] " + missing + "\n[S_DEF_PARAMFILE] " + used + "\n");
}

// A parameter file that is there but cannot be read is taken as missing,
// never as an empty one (every key at its default).
TEST(Startup, UnreadableUserParamFileFallsBack) {
  SetupTree t("rparam");
  t.PutParam("[Drovix]\n");
  std::string dir = t.root() + "\\adir";
  drxtest::MakeDirs(dir);
  std::string held = t.Put("held.ini", "[Drovix]\nDISTRIBUTION=T\n");
  drxtest::Handle hold(CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(hold.valid());
  std::string used = t.install() + "\\drxparam.ini";
  for (const std::string& given : {dir, held}) {
    RunResult r = t.Run(kTail + " -EXECUTESYSPREREQS -paramFile " + given);
    EXPECT_EQ(r.exit_code, 4294967295u) << given;
    std::string out = Lf(r.out);
    EXPECT_EQ(out.substr(0, out.find("[S_STARTINSTALLERMSG]")),
              "[S_ERUSR_PARAMFILE_NOT_FOUND] " + given + "\n[S_DEF_PARAMFILE] " + used + "\n")
        << given;
    drxtest::RemoveTree(t.tmp() + "\\" + kDir);
  }
  // The same for the places searched: a directory of the file's name is
  // passed over for the next place.
  DeleteFileA(used.c_str());
  drxtest::MakeDirs(used);
  t.Put("drxparam.ini", "[Drovix]\n");
  RunResult r = t.Run(kTail + " -EXECUTESYSPREREQS");
  EXPECT_EQ(r.exit_code, 4294967295u);
  std::string log = t.Log(kDir, kLog).value_or("");
  EXPECT_NE(log.find("[S_USING_PARAMFILE] " + t.root() + "\\drxparam.ini\n"), std::string::npos) << log;
}

// An empty name for the temporary directory: the message is the
// catalogue's, the log (in the scratch base) names the setting.
TEST(Startup, EmptyTemporaryDirectorySettingIsLogged) {
  SetupTree t("emptyset");
  t.PutParam("[Drovix]\n");
  const struct { const char* tail; const char* setting; } cases[] = {
      {"-bootstrapOnly -timestamp ", "BOOTSTRAP_LOC"},
      {"-silent -noWait -jreLoc C:\\nojre -rscratchPath -timestamp ", "-rscratchPath"},
      {"-silent -noWait -jreLoc C:\\nojre -timestamp %s -rscratchPath", "-rscratchPath"},
  };
  for (const auto& c : cases) {
    std::string tail = c.tail;
    size_t at = tail.find("%s");
    tail = at == std::string::npos ? tail + kStamp : tail.replace(at, 2, kStamp);
    RunResult r = t.Run(tail);
    EXPECT_EQ(r.exit_code, 4294967295u) << tail;
    std::string log = drxtest::Lf(drxtest::ReadFile(t.tmp() + "\\" + kLog).value_or(""));
    if (std::string(c.tail).find("-rscratchPath -timestamp") != std::string::npos) {
      // The phrase takes the next option as its value: no empty name.
      EXPECT_EQ(log.find("SEVERE:"), std::string::npos) << tail << "\n" << log;
      continue;
    }
    EXPECT_EQ(Lf(r.out), "[S_ERPERDIR] \n") << tail;
    EXPECT_EQ(log, std::string("[S_ERPERDIR] \nSEVERE: the temporary directory is named by ") + c.setting +
                       ", which was given no directory.\n")
        << tail;
    DeleteFileA((t.tmp() + "\\" + kLog).c_str());
  }
}

// A path of the ANSI code page (not ASCII) shows as itself in the UTF-8
// texts of the console and the install log.
TEST(Startup, CodePagePathsShowAsThemselves) {
  char name[64] = {0};
  BOOL lost = FALSE;
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, L"Donn\u00e9es", -1, name, sizeof name, nullptr, &lost) <= 0 ||
      lost) {
    GTEST_SKIP() << "the code page has no e-acute";
  }
  SetupTree t("cpname");
  t.PutParam("[Drovix]\n");
  std::string temp = t.root() + "\\" + name + "\\Temp";
  drxtest::MakeDirs(temp);
  RunResult r = t.Run(kTail + " -EXECUTESYSPREREQS", {{"TEMP", temp}, {"TMP", temp}});
  EXPECT_EQ(r.exit_code, 4294967295u);
  std::string utf8 = t.root() + "\\Donn\xc3\xa9" "es\\Temp\\" + kDir + "\\" + kLog;
  EXPECT_EQ(Lf(r.out), "[S_STARTINSTALLERMSG] Kitsetter\n[S_EXIT_MSG] " + utf8 + "\n");
  std::string log = Lf(drxtest::ReadFile(temp + "\\" + kDir + "\\" + kLog).value_or(""));
  EXPECT_NE(log.find("[S_EXIT_MSG] " + utf8 + "\n"), std::string::npos) << log;
}

// ADDTO_CLASSPATH past the parameter reader's limit is refused with a
// message, never used cut.
TEST(Startup, OverlongAddedClasspathIsRefused) {
  SetupTree t("addcp");
  std::string value = std::string(1020, 'a') + ".jar";
  t.PutParam("[Drovix]\nADDTO_CLASSPATH=" + value + "\n");
  RunResult r = t.Run(kTail + " -EXECUTESYSPREREQS");
  EXPECT_EQ(r.exit_code, 4294967295u);
  std::string text = "The value of ADDTO_CLASSPATH in " + t.install() +
                     "\\drxparam.ini is longer than 1023 characters; setup does not use it cut. Shorten it.\n";
  EXPECT_EQ(Lf(r.out), text);
  EXPECT_NE(t.Log(kDir, kLog).value_or("").find("SEVERE: " + text), std::string::npos);
  // 1,023 characters are used as they stand.
  t.PutParam("[Drovix]\nADDTO_CLASSPATH=" + value.substr(4) + "\n");
  drxtest::RemoveTree(t.tmp() + "\\" + kDir);
  r = t.Run(kTail + " -EXECUTESYSPREREQS");
  EXPECT_EQ(Lf(r.out).find("ADDTO_CLASSPATH"), std::string::npos) << r.out;
}

TEST(Startup, TemporaryDirectory) {
  SetupTree t("tmpdir");
  t.PutParam("[Drovix]\n");
  // A second run in the same second gets the _1 suffix; TEMP with a
  // trailing backslash names the same base.
  drxtest::MakeDirs(t.tmp() + "\\" + kDir);
  RunResult r = t.Run(kTail + " -EXECUTESYSPREREQS", {{"TEMP", t.tmp() + "\\"}});
  EXPECT_EQ(r.exit_code, 4294967295u);
  std::string log = t.tmp() + "\\" + kDir + "_1\\" + kLog;
  EXPECT_EQ(Lf(drxtest::ReadFile(log).value_or("")),
            "[S_USING_PARAMFILE] " + t.install() + "\\drxparam.ini\n[S_EXIT_MSG] " + log + "\n");
  EXPECT_FALSE(drxtest::FileExists(t.tmp() + "\\" + kDir + "\\" + kLog));

  // -rscratchPath: the given directory is used as it is.
  std::string mine = t.root() + "\\mine";
  drxtest::MakeDirs(mine);
  r = t.Run(kTail + " -EXECUTESYSPREREQS -rscratchPath " + mine);
  EXPECT_EQ(r.exit_code, 4294967295u);
  EXPECT_TRUE(drxtest::FileExists(mine + "\\" + kLog));
}

TEST(Startup, UnusableTemporaryDirectory) {
  SetupTree t("badtmp");
  t.PutParam("[Drovix]\n");
  // A scratch base whose parent is a plain file cannot be made.
  std::string file = t.Put("afile", "x");
  RunResult r = t.Run(kTail + " -EXECUTESYSPREREQS", {{"TEMP", file + "\\tmp"}});
  EXPECT_EQ(r.exit_code, 4294967295u);
  // The run ends at once: no start message, no prerequisite lines.
  EXPECT_EQ(Lf(r.out), "[S_ERPERDIR] " + file + "\\tmp\n");
}

TEST(Startup, ScratchBaseRules) {
  SetupTree t("tmprule");
  t.PutParam("[Drovix]\n");
  std::string other = t.root() + "\\t2";
  drxtest::MakeDirs(other);
  // An empty TEMP: TMP is taken.
  RunResult r = t.Run(kTail + " -EXECUTESYSPREREQS", {{"TEMP", ""}, {"TMP", other}});
  EXPECT_EQ(r.exit_code, 4294967295u);
  EXPECT_TRUE(drxtest::FileExists(other + "\\" + kDir + "\\" + kLog));

  // A TEMP that is set but not a valid absolute path gives C:\TEMP, and
  // TMP is not looked at.
  const std::string temps[] = {"relative\\tmp", other + "|x", "C:", other + "\\a;b"};
  for (size_t i = 0; i < sizeof temps / sizeof temps[0]; ++i) {
    std::string stamp = "tmprule" + std::to_string(i);
    std::string made = "C:\\TEMP\\DrxInstall" + stamp;
    drxtest::RemoveTree(made);
    r = t.Run("-silent -noWait -jreLoc C:\\nojre -EXECUTESYSPREREQS -timestamp " + stamp,
              {{"TEMP", temps[i]}, {"TMP", other}});
    EXPECT_EQ(r.exit_code, 4294967295u) << temps[i];
    EXPECT_TRUE(drxtest::FileExists(made + "\\installActions" + stamp + ".log")) << temps[i];
    EXPECT_FALSE(drxtest::DirExists(other + "\\DrxInstall" + stamp)) << temps[i];
    drxtest::RemoveTree(made);
  }
}

TEST(Startup, RestrictedOperations) {
  const struct { const char* tail; const char* out; } cases[] = {
      {"-clone", "GUI Mode is not enabled. Please try silent mode operations. Exiting..\n"},
      {"-attachHome -silent", "This operation is not enabled. Exiting..\n"},
      {"-SILENT -relink", "This operation is not enabled. Exiting..\n"},
  };
  SetupTree t("restrict");
  t.PutParam("[Drovix]\nRESTRICT_OPTS=T\n");
  for (const auto& c : cases) {
    RunResult r = t.Run(c.tail);
    EXPECT_EQ(r.exit_code, 4294967295u) << c.tail;
    EXPECT_EQ(Lf(r.out), c.out) << c.tail;
  }
  t.PutParam("[Drovix]\nRESTRICT_OPTS=F\n");
  RunResult r = t.Run(std::string("-clone -silent -EXECUTESYSPREREQS -jreLoc C:\\nojre -timestamp ") + kStamp);
  EXPECT_EQ(r.out.find("Exiting.."), std::string::npos);
}

TEST(Startup, JarModeRefusal) {
  SetupTree t("jar");
  t.PutParam("[Drovix]\nDISTRIBUTION=T\n");
  RunResult r = t.Run(std::string("-silent -detachHome -jreLoc C:\\nojre -timestamp ") + kStamp);
  EXPECT_EQ(r.exit_code, 4294967295u);
  EXPECT_EQ(Lf(r.out), std::string("[S_ERRORINVOKINGFROMCD] -SILENT -DETACHHOME -JRELOC C:\\NOJRE -TIMESTAMP ") +
                           kStamp + "\n");
  EXPECT_EQ(t.Log(kDir, std::string("DetachHome") + kStamp + ".log"),
            "[S_USING_PARAMFILE] " + t.install() + "\\drxparam.ini\n");
  // Java options in the tail: the text quotes the tail as typed, before
  // the -J text was cut from it.
  r = t.Run(std::string("-silent -detachHome -jreLoc C:\\nojre -timestamp ") + kStamp + " -J-Dx=1");
  EXPECT_EQ(r.exit_code, 4294967295u);
  EXPECT_EQ(Lf(r.out), std::string("[S_ERRORINVOKINGFROMCD] -SILENT -DETACHHOME -JRELOC C:\\NOJRE -TIMESTAMP ") +
                           kStamp + " -J-DX=1\n");
}

TEST(Startup, PrereqCheckerNeedsItsLocation) {
  SetupTree t("prq");
  t.PutParam("[Drovix]\n");
  RunResult r = t.Run(kTail + " -prereqChecker");
  EXPECT_EQ(r.exit_code, 4294967295u);
  EXPECT_EQ(Lf(r.out), "[S_ERR_PREREQ_CONFIG_LOC]\n");
  r = t.Run(kTail + " -prereqChecker PREREQ_CONFIG_LOCATION=" + t.root() + "\\nothere");
  EXPECT_EQ(r.exit_code, 4294967295u);
  EXPECT_EQ(Lf(r.out), "[S_ERR_INVALID_PREREQ_CONFIG_LOC] " + t.root() + "\\nothere\n");
}

}  // namespace

#include <aclapi.h>
#include <sddl.h>

namespace {

TEST(Startup, TemporaryDirectoryIsPrivate) {
  SetupTree t("acl");
  t.PutParam("[Drovix]\n");
  RunResult r = t.Run(kTail + " -EXECUTESYSPREREQS");
  EXPECT_EQ(r.exit_code, 4294967295u);
  std::string dir = t.tmp() + "\\" + kDir;
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoA(dir.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                  nullptr, &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  char* text = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                   &text, nullptr));
  std::string sddl = text;
  LocalFree(text);
  LocalFree(sd);
  // Only Administrators, SYSTEM and the user: nothing for everyone or all
  // users. (Wine keeps file access as Unix modes, so it shows the DACL it
  // rebuilds from them.)
  EXPECT_NE(sddl.find("(A;OICI;FA;;;SY)"), std::string::npos) << sddl;
  EXPECT_EQ(sddl.find(";BU)"), std::string::npos) << sddl;
  EXPECT_EQ(sddl.find(";WD)"), std::string::npos) << sddl;  // not for everyone
}

TEST(Startup, LocationScriptNotRunFromAnUnsafePath) {
  SetupTree t("pct%x");
  t.PutParam("[Drovix]\n");
  std::string marker = t.root() + "\\ran.txt";
  t.Put("install\\getJavaLocation.cmd", "@echo off\r\necho x> \"" + marker + "\"\r\necho C:\\\r\n");
  RunResult r = t.Run(std::string("-silent -noWait -timestamp ") + kStamp);
  EXPECT_EQ(r.exit_code, 4294967295u);
  EXPECT_FALSE(drxtest::FileExists(marker));
  // The script exists, so the staging area is not tried and no runtime is known.
  EXPECT_NE(Lf(r.out).find("[S_ERJRENFD] bin\\java.exe 1.4\n"), std::string::npos) << r.out;
}

}  // namespace
