// The section reader and the prerequisite rules, and the checks run end to
// end on machine facts faked through the registry.
#include <gtest/gtest.h>

#include <cstdio>

#include "ini_reader.h"
#include "prereqs.h"
#include "setup_fixture.h"

using drxtest::Lf;
using drxtest::RegKeyFixture;
using drxtest::RunResult;
using setupfx::SetupTree;

namespace {

// Each case gives a line and its expected key and value, null meaning none. The cases show that =
// or a blank separates key and value, outer blanks are trimmed, quotes enclose a key or value, a
// second = ends the value (KEY=a=b gives a), an empty quoted value counts as present while KEY=
// has none, an empty key or an unclosed quote gives no key, and a byte above 0x7f passes through
// unchanged.
TEST(SectionReader, EntryGrammar) {
  const struct { const char* line; const char* key; const char* value; } cases[] = {
      {"KEY=v", "KEY", "v"}, {"KEY v", "KEY", "v"}, {"KEY= v", "KEY", "v"}, {"KEY=a=b", "KEY", "a"},
      {"KEY =v", "KEY", "v"}, {"KEY = v ", "KEY", "v"}, {"  KEY=v  ", "KEY", "v"},
      {"\"my key\" v", "my key", "v"}, {"\"K\"=v", "K", "v"}, {"KEY=\"\"", "KEY", ""},
      {"KEY=\" q \"", "KEY", "q"}, {"KEY=", "KEY", nullptr}, {"=v", nullptr, nullptr},
      {"\"open", nullptr, nullptr}, {"K=\xff" "x", "K", "\xff" "x"},
  };
  for (const auto& c : cases) {
    setup::IniEntry e = setup::ParseIniEntry(c.line);
    // A case with no expected key checks has_key only; the other fields are not looked at then.
    EXPECT_EQ(e.has_key, c.key != nullptr) << c.line;
    if (!c.key) continue;
    EXPECT_EQ(e.key, c.key) << c.line;
    EXPECT_EQ(e.has_value, c.value != nullptr) << c.line;
    if (c.value) {
      EXPECT_EQ(e.value, c.value) << c.line;
    }
  }
}

TEST(SectionReader, SectionsAndLookups) {
  drxtest::ScratchDir d("ini");
  // The file holds the same key in an earlier section, a header with blanks around it, a duplicate
  // key, a lower-case repeat of the section name and a last line without a line end, so each
  // lookup below tests one rule of the reader.
  std::string path = d.Put("p.ini",
                           "[Other]\nCPU=1\n  [Generic Prereqs]  \nCPU=200\nCPU=300\n\n"
                           "SWAP_SPACE=\"\"\nEMPTY=\nMSG=caf\xff" "e\n[generic prereqs]\nX=1\n[Last]\nLAST=end");
  EXPECT_EQ(setup::IniGetValue("Generic Prereqs", "CPU", "d", path), "200");    // first wins
  EXPECT_EQ(setup::IniGetValue("Generic Prereqs", "SWAP_SPACE", "d", path), ""); // quoted empty
  // EMPTY= has no value and falls back to the default, unlike the quoted empty value above, which
  // yields an empty string.
  EXPECT_EQ(setup::IniGetValue("Generic Prereqs", "EMPTY", "d", path), "d");
  EXPECT_EQ(setup::IniGetValue("Generic Prereqs", "MSG", "d", path), "caf\xff" "e");
  EXPECT_EQ(setup::IniGetValue("Generic Prereqs", "X", "d", path), "d");  // the next header ends it
  EXPECT_EQ(setup::IniGetValue("Last", "LAST", "d", path), "end");        // no final line end
  EXPECT_EQ(setup::IniGetValue("Missing", "CPU", "d", path), "d");
  FILE* f = fopen(path.c_str(), "r");
  ASSERT_TRUE(f);
  std::string k, v;
  // Called with a section name, IniFindSection moves the stream to that section and returns 0.
  // Called again with null, it yields the next key and value each time until the section ends, so
  // the keys come in file order with duplicates kept.
  ASSERT_EQ(setup::IniFindSection("Generic Prereqs", &k, &v, f), 0);
  std::vector<std::string> keys;
  while (setup::IniFindSection(nullptr, &k, &v, f) == 0) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"CPU", "CPU", "SWAP_SPACE", "EMPTY", "MSG"}));
  fclose(f);
  std::string t = "   ";
  setup::TrimInPlace(&t);
  EXPECT_EQ(t, "");
}

TEST(PrereqRules, Verdicts) {
  // Items are joined with commas, the last pair with 'or', and empty items are dropped, so 'a,,b'
  // reads 'a or b'.
  EXPECT_EQ(setup::JoinAlternatives("a,b,c"), "a, b or c");
  EXPECT_EQ(setup::JoinAlternatives("a,,b"), "a or b");
  EXPECT_EQ(setup::JoinAlternatives("a"), "a");
  EXPECT_EQ(setup::JoinAlternatives(""), "");
  // A single required number is a minimum compared as a number (10 passes against 2), while a list
  // needs an exact member, so 6 fails against 4,5. In these cases empty or free text fails, and a
  // letter suffix must match exactly.
  const struct { const char* actual; const char* req; bool pass; } sp[] = {
      {"Service Pack 3", "2", true}, {"Service Pack 10", "2", true}, {"Service Pack 1", "2", false},
      {"Service Pack 5", "4,5", true}, {"Service Pack 6", "4,5", false}, {"", "1", false},
      {"Custom Text", "1", false}, {"Service Pack 6a", "6a", true}, {"Service Pack 6a", "6b", false},
  };
  for (const auto& c : sp) EXPECT_EQ(setup::ServicePackPasses(c.actual, c.req), c.pass) << c.actual << "/" << c.req;
  // The count is 2 raised to the bit depth: 8 gives 256 and 24 gives 16777216, while a depth of 2
  // comes out in fixed-point form as 4.000000.
  EXPECT_EQ(setup::ColourCountText(8), "256");
  EXPECT_EQ(setup::ColourCountText(24), "16777216");
  EXPECT_EQ(setup::ColourCountText(2), "4.000000");
  // With 8 bits (256 colours) a requirement of 257 passes and 258 fails; 32 bits passes even 1e30,
  // and a requirement of 0 yields no verdict at all.
  EXPECT_EQ(setup::ColourVerdict(8, 257), setup::Verdict::kPass);
  EXPECT_EQ(setup::ColourVerdict(8, 258), setup::Verdict::kFail);
  EXPECT_EQ(setup::ColourVerdict(32, 1e30), setup::Verdict::kPass);
  EXPECT_EQ(setup::ColourVerdict(8, 0), setup::Verdict::kNone);
  using std::string;
  // Sums the last number of each 'path first last' entry in a double-null-terminated list, 2048 +
  // 512 = 2560; the explicit length of 48 keeps the embedded nulls in the string.
  EXPECT_EQ(setup::PagingFilesMaxMb(string("C:\\pagefile.sys 100 2048\0D:\\pagefile.sys 0 512\0\0", 48)), 2560);
  EXPECT_EQ(setup::PagingFilesMaxMb("C:\\pagefile.sys 27 77"), 77);
  EXPECT_EQ(setup::PagingFilesMaxMb("?:\\pagefile.sys"), 0);           // system-managed: no numbers
  EXPECT_EQ(setup::PagingFilesMaxMb("C:\\pagefile.sys 5"), 0);        // one number only
  // An entry without a drive colon counts for nothing.
  EXPECT_EQ(setup::PagingFilesMaxMb("no colon 1 2"), 0);
}

// Machine facts through the prefix's registry; restored afterwards.
class PrereqRun : public ::testing::Test {
 protected:
  // The facts every PrereqRun test starts from, which the expected outputs below are built on:
  // Windows 6.1 with Service Pack 3, a 300 MHz processor and paging files whose maxima sum to 2560
  // MB.
  void SetUp() override {
    version_.SetString("CurrentVersion", "6.1");
    version_.SetString("CSDVersion", "Service Pack 3");
    cpu_.SetDword("~MHz", 300);
    std::string multi("C:\\pagefile.sys 100 2048\0D:\\pagefile.sys 0 512\0\0", 48);
    paging_.SetBinary("PagingFiles", multi, REG_MULTI_SZ);
  }
  // A silent run pointed at a runtime directory the tests never create, with the fixed timestamp
  // so the log path is known beforehand; extra is appended as is, so it must start with a blank.
  std::string Tail(const std::string& extra = "") const {
    return std::string("-silent -noWait -jreLoc C:\\nojre -timestamp ") + setupfx::kStamp + extra;
  }
  // Both the directory and the file name carry the timestamp that Tail passes.
  std::string LogPath() const {
    return t_.tmp() + "\\DrxInstall" + setupfx::kStamp + "\\installActions" + setupfx::kStamp + ".log";
  }
  // Members are built in declaration order, so the tree exists before the registry keys are
  // changed and is destroyed after they are restored.
  SetupTree t_{"prq"};
  RegKeyFixture version_{HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion"};
  RegKeyFixture cpu_{HKEY_LOCAL_MACHINE, "Hardware\\Description\\System\\CentralProcessor\\0"};
  RegKeyFixture paging_{HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management"};
};

// The generic checks all pass with the SetUp facts; the 6.1 section's CPU requirement of 500 fails
// against 300 MHz.
const char kIni[] =
    "[Drovix]\nPLATFORM_PREREQS=TRUE\n[Certified Versions]\nWindows=6.0,6.1\n"
    "[Generic Prereqs]\nSERVICE_PACK=2\nCPU=200\nSWAP_SPACE=1024\n"
    "[Windows-6.1-required]\nCPU=500\nCPU_FAILURE_MESSAGE=Need a faster CPU\n";

// The expected text follows the order of the checks: the generic section, then the
// certified-version check, then the 6.1 required section, whose failure ends a silent run.
TEST_F(PrereqRun, RequiredPassFailsInSilentMode) {
  t_.PutParam(kIni);
  RunResult r = t_.Run(Tail());
  EXPECT_EQ(r.exit_code, 4294967295u);
  std::string expected =
      "[S_STARTINSTALLERMSG] Kitsetter\n[S_CHECKING_FOR_SERVICE_PACK]\n2[S_ACTUAL] Service Pack 3\n[S_SPASSED]\n"
      "[S_CHECKING_FOR_CPU] 200\n[S_ACTUAL_CPU] 300\n[S_SPASSED]\n[S_CHECKING_FOR_SWAP] 1024\n[S_ACTUAL_SWAP] 2560\n"
      "[S_SPASSED]\n[S_CHECKING_REQ_PREREQ]\n[S_CHECKING_FOR_OS_VERSION]\n6.0 or 6.1[S_ACTUAL] 6.1\n"
      "[S_SPASSED_ON_NEWLINE]\n[S_CHECKING_FOR_CPU] 500\n[S_ACTUAL_CPU] 300\n[S_SFAILED]\n\n\nNeed a faster CPU"
      "[S_FAILED_PRE_REQ_1]\n[S_FAILED_PRE_REQ_2]\n\n\n[S_EXIT_MSG] " + LogPath() + "\n";
  EXPECT_EQ(Lf(r.out), expected);
  std::string log = Lf(drxtest::ReadFile(LogPath()).value_or(""));
  // The log lacks the console-only start message, keeps one line end after the second failure line
  // instead of three, and begins instead with the parameter file in use.
  std::string without_console_only = expected.substr(strlen("[S_STARTINSTALLERMSG] Kitsetter\n"));
  without_console_only.replace(without_console_only.find("[S_FAILED_PRE_REQ_2]\n\n\n"),
                               strlen("[S_FAILED_PRE_REQ_2]\n\n\n"), "[S_FAILED_PRE_REQ_2]\n");
  EXPECT_EQ(log, "[S_USING_PARAMFILE] " + t_.install() + "\\drxparam.ini\n" + without_console_only);
}

// An administrator writes the failure texts in the code page the parameter
// file is read in (or in UTF-8): the console and the log show them as
// written, in the UTF-8 that every other text there is in.
TEST_F(PrereqRun, FailureTextsInTheCodePageAreShownAsWritten) {
  // Text with characters outside ASCII, so that its code-page and UTF-8 forms differ.
  const std::wstring text = L"Prozessor zu langsam f\u00fcr Donn\u00e9es";
  char acp[256] = {0};
  BOOL lost = FALSE;
  // The test is skipped where the ANSI code page is UTF-8, since the two forms would then be the
  // same, or where the text cannot be converted without loss.
  if (GetACP() == CP_UTF8 ||
      !WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, acp, sizeof acp, nullptr, &lost) || lost) {
    GTEST_SKIP() << "the code page has no form for the text";
  }
  char utf8[256] = {0};
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
  // Each form is written in turn, and both must be shown as the same UTF-8 text.
  for (const std::string& written : {std::string(acp), std::string(utf8)}) {
    t_.PutParam("[Drovix]\nPLATFORM_PREREQS=TRUE\n[Certified Versions]\nWindows=6.1\n"
                "[Windows-6.1-required]\nCPU=500\nCPU_FAILURE_MESSAGE=" + written + "\n");
    RunResult r = t_.Run(Tail());
    EXPECT_EQ(r.exit_code, 4294967295u);
    std::string shown = std::string("[S_SFAILED]\n\n\n") + utf8 + "[S_FAILED_PRE_REQ_1]\n";
    EXPECT_NE(Lf(r.out).find(shown), std::string::npos) << r.out;
    std::string log = Lf(drxtest::ReadFile(LogPath()).value_or(""));
    EXPECT_NE(log.find(shown), std::string::npos) << log;
    // Removes this run's log directory so the second pass reads only its own log.
    drxtest::RemoveTree(t_.tmp() + "\\DrxInstall" + setupfx::kStamp);
  }
}

// Notepad saves drxparam.ini with a byte-order mark (UTF-8) or as UTF-16.
// The profile calls read the Drovix section of such a file; the checks
// read their sections of the same file, never skip them.
TEST_F(PrereqRun, ParameterFileWithAByteOrderMark) {
  // CRLF line ends, UTF-8 text and the generic section ahead of the Drovix section, so the checks
  // must find their sections anywhere in the file.
  const std::string ini =
      "[Generic Prereqs]\r\nCPU=200\r\n[Drovix]\r\nPLATFORM_PREREQS=TRUE\r\n[Certified Versions]\r\n"
      "Windows=6.1\r\nCERTIFIED_VERSION_WARN=TRUE\r\n[Windows-6.1-required]\r\nCPU=500\r\n"
      "CPU_FAILURE_MESSAGE=Prozessor f\xc3\xbcr \xe2\x82\xac\r\n";
  // The buffer is sized to the byte count, which is never below the number of UTF-16 units, and
  // then cut to what was converted.
  std::wstring wide(ini.size(), L'\0');
  wide.resize(MultiByteToWideChar(CP_UTF8, 0, ini.data(), static_cast<int>(ini.size()), &wide[0],
                                  static_cast<int>(wide.size())));
  // Builds both byte orders by hand, each after its mark, splitting every unit into its low and
  // high byte.
  std::string le = "\xff\xfe", be = "\xfe\xff";
  for (wchar_t c : wide) {
    le += static_cast<char>(c & 0xff);
    le += static_cast<char>(c >> 8);
    be += static_cast<char>(c >> 8);
    be += static_cast<char>(c & 0xff);
  }
  const struct { const char* name; std::string bytes; } cases[] = {
      {"UTF-8", "\xef\xbb\xbf" + ini}, {"UTF-16LE", le}, {"UTF-16BE", be}};
  for (const auto& c : cases) {
    t_.PutParam(c.bytes);
    RunResult r = t_.Run(Tail());
    EXPECT_EQ(r.exit_code, 4294967295u) << c.name;
    std::string out = Lf(r.out);
    // The generic CPU pass and the failing 6.1 message must both appear, the message in UTF-8,
    // whatever encoding the file was saved in.
    EXPECT_NE(out.find("[S_CHECKING_FOR_CPU] 200\n[S_ACTUAL_CPU] 300\n[S_SPASSED]\n"), std::string::npos)
        << c.name << "\n" << out;
    EXPECT_NE(out.find("[S_CHECKING_FOR_CPU] 500\n[S_ACTUAL_CPU] 300\n[S_SFAILED]\n\n\nProzessor f\xc3\xbcr "
                       "\xe2\x82\xac[S_FAILED_PRE_REQ_1]\n"),
              std::string::npos)
        << c.name << "\n" << out;
    drxtest::RemoveTree(t_.tmp() + "\\DrxInstall" + setupfx::kStamp);
  }
}

// The required failure is reported but ignored, so the run reaches the launch and stops there on
// the missing runtime.
TEST_F(PrereqRun, IgnoreGoesOnToTheLaunch) {
  t_.PutParam(kIni);
  RunResult r = t_.Run(Tail(" -ignoreSysPrereqs"));
  EXPECT_EQ(r.exit_code, 4294967295u);  // then the runtime C:\nojre is missing
  std::string out = Lf(r.out);
  EXPECT_NE(out.find("[S_SFAILED]\n[S_IGNORE_REQ_SYS_PREREQ]\n\n[S_ERJRENFD] C:\\nojre\\bin\\java.exe 1.4\n"),
            std::string::npos) << out;
}

// Each fact is made unusual: pack 10 lies above the installed 3, the deleted MHz value reads as 0,
// and 1100 bytes of binary paging data are reported as too large; each of these counts as a
// failure.
TEST_F(PrereqRun, FactVariants) {
  t_.PutParam("[Drovix]\n[Generic Prereqs]\nSERVICE_PACK=10\nCPU=200\nSWAP_SPACE=1024\n");
  cpu_.Delete("~MHz");
  paging_.SetBinary("PagingFiles", std::string(1100, 'x'), REG_BINARY);
  RunResult r = t_.Run(Tail());
  EXPECT_EQ(r.exit_code, 4294967295u);
  std::string out = Lf(r.out);
  EXPECT_NE(out.find("10[S_ACTUAL] Service Pack 3\n[S_SFAILED]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[S_ACTUAL_CPU] 0\n[S_SFAILED]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[S_REGISTRY_KEY_TOO_LARGE]\n[S_SFAILED]\n"), std::string::npos) << out;
}

TEST_F(PrereqRun, CpuRequirementPastThirtyTwoBits) {
  // Read modulo 2^32 the first would ask for 200 MHz and the second for
  // nothing at all; both ask for more than any processor has.
  for (const char* cpu : {"4294967496", "4294967296", "99999999999999999999"}) {
    t_.PutParam(std::string("[Drovix]\n[Generic Prereqs]\nCPU=") + cpu + "\n");
    RunResult r = t_.Run(Tail());
    EXPECT_EQ(r.exit_code, 4294967295u) << cpu;
    EXPECT_NE(Lf(r.out).find(std::string("[S_CHECKING_FOR_CPU] ") + cpu + "\n[S_ACTUAL_CPU] 300\n[S_SFAILED]\n"),
              std::string::npos) << cpu << ": " << r.out;
  }
  // A negative one past the range asks for nothing, as any negative one does.
  t_.PutParam("[Drovix]\n[Generic Prereqs]\nCPU=-4294967096\n");
  RunResult r = t_.Run(Tail());
  // Neither a pass nor a failure is printed for it.
  EXPECT_EQ(Lf(r.out).find("[S_SFAILED]"), std::string::npos) << r.out;
  EXPECT_EQ(Lf(r.out).find("[S_SPASSED]"), std::string::npos) << r.out;
}

// Not silent, so the uncertified version leads to a prompt, answered through the run's standard
// input.
TEST_F(PrereqRun, PromptsAnsweredBothWays) {
  t_.PutParam("[Drovix]\nPLATFORM_PREREQS=TRUE\n[Certified Versions]\nWindows=5.2,6.0\nCERTIFIED_VERSION_WARN=TRUE\n"
              "CERTIFIED_VERSION_LOCATION=C:\\docs\\cert.txt\n");
  std::string tail = "-noWait -noCleanupOnExit -jreLoc " + t_.MakeJre("jre") + " -timestamp " + setupfx::kStamp;
  // maybe -> asked again; empty line -> no; then the key for the exit pause.
  RunResult r = t_.Run(tail, {}, std::string("maybe\n\n\n"));
  EXPECT_EQ(r.exit_code, 4294967295u);
  std::string out = Lf(r.out);
  std::string prompt = "\nDo you want to continue? (y/n) [n]: ";
  // The warning names the location file; the prompt then shows twice before the 'no' answer quits.
  EXPECT_NE(out.find("5.2 or 6.0[S_ACTUAL] 6.1\n[S_SFAILED_ON_NEWLINE]\n\n\n\nThe version of this operating system is "
                     "not certified.Check 'C:\\docs\\cert.txt' for a list of certified versions.\n" + prompt + prompt +
                     "The user has verified that the product cannot be installed on this platform. Quitting the "
                     "install...\n[S_EXIT_MSG] "),
            std::string::npos) << out;
  EXPECT_NE(out.find("[S_EXIT_CONTINUE]\n"), std::string::npos);
  // At the end of input the prompt takes its default instead of asking forever.
  r = t_.Run(tail);
  EXPECT_EQ(r.exit_code, 4294967295u);
  // y: the run goes on to the launch, without the platform sections.
  t_.PutParam("[Drovix]\nPLATFORM_PREREQS=TRUE\n[Certified Versions]\nWindows=5.2\nCERTIFIED_VERSION_WARN=TRUE\n"
              "[Windows-6.1-required]\nCPU=99999\n");
  r = t_.Run(tail, {}, std::string("y\n"));
  EXPECT_EQ(r.exit_code, 0u);
  out = Lf(r.out);
  EXPECT_NE(out.find("Continuing with the install...\n"), std::string::npos) << out;
  // No CPU check is printed, although the 6.1 section asks for 99999.
  EXPECT_EQ(out.find("[S_CHECKING_FOR_CPU]"), std::string::npos) << out;
}

// Outside silent mode a failed generic check asks whether to continue: x is no answer and brings
// the question again, then y goes on to the launch.
TEST_F(PrereqRun, FailedGenericPassAnsweredYes) {
  t_.PutParam("[Drovix]\n[Generic Prereqs]\nCPU=99999\n");
  std::string tail = "-noWait -jreLoc " + t_.MakeJre("jre") + " -timestamp " + setupfx::kStamp;
  RunResult r = t_.Run(tail, {}, std::string("x\ny\n"));
  EXPECT_EQ(r.exit_code, 0u);
  std::string out = Lf(r.out);
  EXPECT_NE(out.find("[S_CONTINUE]\n[S_CONTINUE]\n[S_IGNORE_REQ_SYS_PREREQ]\n"), std::string::npos) << out;
  // The second run answers n and quits at once with the exit message.
  r = t_.Run(tail, {}, std::string("n\n"));
  EXPECT_EQ(r.exit_code, 4294967295u);
  EXPECT_NE(Lf(r.out).find("[S_CONTINUE]\n[S_CONTINUE_NO]\n[S_EXIT_MSG] "), std::string::npos) << r.out;
}

}  // namespace

namespace {

// Outside silent mode the colour check runs and passes a requirement of 257 on the display the
// test runs under; in silent mode it prints nothing.
TEST_F(PrereqRun, ColourCheckOnlyOutsideSilentMode) {
  t_.PutParam("[Drovix]\n[Generic Prereqs]\nMIN_DISPLAY_COLORS=257\n");
  std::string jre = t_.MakeJre("jre");
  RunResult r = t_.Run("-noWait -jreLoc " + jre + " -timestamp " + setupfx::kStamp);
  EXPECT_EQ(r.exit_code, 0u);
  std::string out = Lf(r.out);
  size_t at = out.find("[S_CHECKING_FOR_DISP_COL] 257\n[S_HIGHER_THAN] 257\n[S_ACTUAL] ");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_NE(out.find("\n[S_SPASSED]\n", at), std::string::npos) << out;
  r = t_.Run("-silent -noWait -jreLoc " + jre + " -timestamp " + setupfx::kStamp);
  EXPECT_EQ(Lf(r.out).find("[S_CHECKING_FOR_DISP_COL]"), std::string::npos);
}

}  // namespace

namespace {

// On Windows 10 the system reports 10.0 only to a program that declares
// the versions it supports (others see 6.2). Wine takes the version to act
// for one program from its per-program settings.
TEST(PrereqOs, VersionCheckSeesTheRealVersion) {
  // Sets the version that Wine applies to setup.exe in the current user's registry.
  RegKeyFixture wine(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\setup.exe");
  ASSERT_TRUE(wine.SetString("Version", "win10"));
  SetupTree t("osver");
  t.PutParam("[Drovix]\nPLATFORM_PREREQS=TRUE\n[Certified Versions]\nWindows=10.0\n");
  RunResult r = t.Run(std::string("-silent -noWait -jreLoc C:\\nojre -timestamp ") + setupfx::kStamp);
  // Only 10.0 is certified, so this pass shows setup read 10.0 and not 6.2.
  EXPECT_NE(Lf(r.out).find("10.0[S_ACTUAL] 10.0\n[S_SPASSED_ON_NEWLINE]\n"), std::string::npos) << r.out;
}

}  // namespace
