// cmdlaunch, started with an exact command line as a script would start
// it. The launcher and the recording child are copied into a bin directory
// of their own, so that the PATH the child sees can be checked.
#include <windows.h>

#include <gtest/gtest.h>

#include "drxtest.h"
#include "host.h"
#include "common/ansi_names.h"
#include "common/handle.h"
#include "../cmdlaunch/command_file.h"

using drxtest::ScratchDir;

namespace {

// Starts "<exe>" <tail> through the wide call (the test's other runs go
// through the ANSI calls, which would convert the text first), with this
// process's environment as it is; its exit code, 0xDEAD when it did not
// start or end.
DWORD LaunchWide(const std::wstring& exe, const std::wstring& tail) {
  std::wstring cmd = L"\"" + exe + L"\" " + tail;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 0xDEAD;
  common::ProcessHandles launched(pi);
  DWORD code = 0xDEAD;
  if (WaitForSingleObject(launched.process.get(), 30000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(launched.process.get(), &code);
  } else {
    TerminateProcess(launched.process.get(), 0xDEAD);
  }
  return code;
}

class CmdlaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drxtest::MakeDirs(dir_ / "bin");
    drxtest::MakeDirs(dir_ / "wd");
    ASSERT_TRUE(CopyFileA(drxtest::Program("cmdlaunch").c_str(), launcher().c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(drxtest::TestProgram("spawnchild").c_str(), child().c_str(), FALSE));
  }

  std::string launcher() const { return dir_ / "bin\\cmdlaunch.exe"; }
  std::string child() const { return dir_ / "bin\\envchild.exe"; }
  std::string workdir() const { return dir_ / "wd"; }
  std::string record_path() const { return dir_ / "record.txt"; }

  // Runs "<launcher> <tail>" verbatim with the given environment changes.
  drxtest::RunResult Launch(const std::string& tail, std::map<std::string, std::optional<std::string>> env = {}) {
    drxtest::RunSpec run;
    run.raw_command_line = "\"" + launcher() + "\" " + tail;
    env["SPAWNCHILD_RECORD"] = record_path();
    run.env = env;
    run.cwd = dir_.path();
    return drxtest::Run(run);
  }

  // What the child wrote about itself: cwd, path, cmdline, console.
  std::map<std::string, std::string> Record() const {
    std::map<std::string, std::string> out;
    auto text = drxtest::ReadFile(record_path());
    if (!text) return out;
    for (const auto& line : drxtest::Lines(*text)) {
      size_t eq = line.find('=');
      if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
  }

  ScratchDir dir_{"cmdl"};
};

TEST_F(CmdlaunchTest, RunsTheTemplateInTheWorkingDirectoryWithItsOwnDirectoryFirstOnPath) {
  dir_.Put("wd\\c.txt", "run (envchild.exe record 42 %MODE%) end");
  std::string old_path = drxtest::GetEnv("PATH").value_or("");
  drxtest::RunResult r = Launch(workdir() + " c.txt x  y", {{"MODE", std::string("fast")}});
  ASSERT_TRUE(r.started) << r.start_error;
  EXPECT_EQ(r.exit_code, 42u);
  auto rec = Record();
  EXPECT_EQ(rec["cwd"], workdir());
  EXPECT_EQ(rec["path"], dir_ / "bin" + ";" + old_path);
  EXPECT_EQ(rec["cmdline"], "envchild.exe record 42 fast x  y");
  EXPECT_EQ(rec["console"], "no");
}

// Command-file texts, with no extra text: the command that ran (empty when
// nothing may start) and the exit code.
struct FileCase {
  const char* name;
  const char* text;
  const char* command;  // nullptr: nothing started
  uint32_t exit_code;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class CommandFiles : public CmdlaunchTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(CommandFiles, RunTheirTemplateOrNothing) {
  const FileCase& c = GetParam();
  dir_.Put("wd\\c.txt", c.text);
  drxtest::RunResult r = Launch(workdir() + " c.txt",
                                {{"MODE", std::string("zz")}, {"NOPE", std::nullopt},
                                 {"CHILDNAME", std::string("envchild.exe")}});
  ASSERT_TRUE(r.started) << r.start_error;
  EXPECT_EQ(r.exit_code, c.exit_code);
  if (c.command) {
    EXPECT_EQ(Record()["cmdline"], c.command);
  } else {
    EXPECT_FALSE(drxtest::FileExists(record_path())) << "nothing may start";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CommandFiles,
    ::testing::Values(
        FileCase{"PlainTemplate", "x (envchild.exe record 6)", "envchild.exe record 6", 6},
        FileCase{"LaterParenthesesIgnored", "run (envchild.exe record 3) and (other)", "envchild.exe record 3", 3},
        FileCase{"SecondPairAfterLeadingParen", "(a) (envchild.exe record 4)", "envchild.exe record 4", 4},
        FileCase{"RunsOfPercentAreOneSeparator", "x (envchild.exe record 9 %%%MODE%%% 9)",
                 "envchild.exe record 9 zz 9", 9},
        FileCase{"UnsetVariableIsEmpty", "x (envchild.exe record 8 a%NOPE%b)", "envchild.exe record 8 ab", 8},
        FileCase{"LeadingReferenceIsExpanded", "x (%CHILDNAME% record 5 %MODE%)", "envchild.exe record 5 zz", 5},
        FileCase{"CrLfAfterTemplate", "x (envchild.exe record 2)\r\n", "envchild.exe record 2", 2},
        FileCase{"NoClosingParenthesis", "no close paren (x", nullptr, 1},
        FileCase{"TextBeginsWithParenthesis", "(envchild.exe record 5)", nullptr, 1},
        FileCase{"EmptyTemplate", "x ()", nullptr, 1},
        FileCase{"EmptyFile", "", nullptr, 1},
        FileCase{"ProgramMissing", "x (nosuch.exe)", nullptr, 1},
        FileCase{"OnlyPercent", "x (%%%)", nullptr, 1},
        // A template is closed by its ")": a file cut short after the "("
        // names no command, not the part of one that was written.
        FileCase{"TemplateNotClosed", "x) (envchild.exe record 6 -all", nullptr, 1},
        FileCase{"TemplateNotClosedAfterLeadingParen", "(a) (envchild.exe record 6 -all", nullptr, 1},
        FileCase{"TemplateNotClosedAtEnd", "x) (", nullptr, 1}),
    [](const ::testing::TestParamInfo<FileCase>& i) { return std::string(i.param.name); });

// Command lines that cannot start anything exit 1.
TEST_F(CmdlaunchTest, CommandLinesThatCannotStartAnythingExitOne) {
  dir_.Put("wd\\c.txt", "x (envchild.exe record 6)");
  for (std::string tail : {std::string(""), workdir(), workdir() + " missing.txt", dir_ / "nosuchdir" + " c.txt",
                           workdir() + " " + workdir()}) {
    drxtest::RunResult r = Launch(tail);
    EXPECT_EQ(r.exit_code, 1u) << tail;
    EXPECT_FALSE(drxtest::FileExists(record_path())) << tail;
  }
}

// The extra text is everything after the one separator that ends the
// command file's name, passed on unchanged even when it is only blanks.
TEST_F(CmdlaunchTest, ExtraTextIsPassedOnAsItIs) {
  dir_.Put("wd\\c.txt", "x (envchild.exe record 6)");
  struct Case {
    std::string tail;
    std::string command;
  } cases[] = {
      {" c.txt", "envchild.exe record 6"},
      {" c.txt ", "envchild.exe record 6"},
      {" c.txt   ", "envchild.exe record 6   "},
      {" c.txt\t\t", "envchild.exe record 6 \t"},
      {" c.txt  a ", "envchild.exe record 6  a "},
  };
  for (const auto& c : cases) {
    DeleteFileA(record_path().c_str());
    drxtest::RunResult r = Launch(workdir() + c.tail);
    EXPECT_EQ(r.exit_code, 6u) << "[" << c.tail << "]";
    EXPECT_EQ(Record()["cmdline"], c.command) << "[" << c.tail << "]";
  }
}

// The command file names the program; the extra text only adds to what
// the template names. It cannot become the program when the template
// expands to nothing, nor take part in a reference the template left open.
TEST_F(CmdlaunchTest, ExtraTextCannotNameTheProgram) {
  ASSERT_TRUE(CopyFileA(drxtest::TestProgram("spawnchild").c_str(), (dir_ / "bin\\other.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(drxtest::TestProgram("spawnchild").c_str(), (dir_ / "bin\\other x.exe").c_str(), FALSE));
  struct Case {
    const char* file;
    const char* extra;
    const char* command;  // nullptr: nothing may start
    uint32_t exit_code;
  } cases[] = {
      {"x (   )", "other.exe record 9", nullptr, 1},
      {"x (%NOPE%)", "other.exe record 9", nullptr, 1},
      {"x (%NOPE)", "other.exe record 9", nullptr, 1},
      {"x (%CHILDNAME record 4)", "x% other.exe record 9", nullptr, 1},
      {"x (%NOPE)", "%other.exe record 9", nullptr, 1},
      {"x (%CHILDNAME)", "%other.exe record 9", nullptr, 2},  // envchild.exe alone
      // A program name whose quote the template leaves open.
      {"x (\"other)", "x.exe\" record 9", nullptr, 1},
      {"x (  \"other)", "x.exe\" record 9", nullptr, 1},
      {"x (\"other x.exe\" record 8)", "y\" z", "\"other x.exe\" record 8 y\" z", 8},
      {"x (envchild.exe record 4 %MODE)", "x% other.exe record 9", "envchild.exe record 4 zz x", 4},
      // References in the extra text are still expanded.
      {"x (envchild.exe record 5)", "%MODE% y", "envchild.exe record 5 zz y", 5},
      {"x (%CHILDNAME% record 3)", "a%NOPE%b", "envchild.exe record 3 ab", 3},
  };
  for (const auto& c : cases) {
    DeleteFileA(record_path().c_str());
    dir_.Put("wd\\c.txt", c.file);
    drxtest::RunResult r = Launch(workdir() + " c.txt " + c.extra,
                                  {{"MODE", std::string("zz")}, {"NOPE", std::nullopt},
                                   {"CHILDNAME", std::string("envchild.exe")}});
    ASSERT_TRUE(r.started) << r.start_error;
    EXPECT_EQ(r.exit_code, c.exit_code) << c.file << " + " << c.extra;
    if (c.command) {
      EXPECT_EQ(Record()["cmdline"], c.command) << c.file << " + " << c.extra;
    } else {
      EXPECT_FALSE(drxtest::FileExists(record_path())) << c.file << " + " << c.extra << ": ran "
                                                       << Record()["cmdline"];
    }
  }
}

// A program name without quotes is looked for up to each blank in turn;
// the search must end inside the template. The extra text cannot finish a
// name that the template leaves unfound, though a name with blanks that
// the template writes out itself is still found.
TEST_F(CmdlaunchTest, ProgramNameEndsInsideTheTemplate) {
  ASSERT_TRUE(CopyFileA(drxtest::TestProgram("spawnchild").c_str(), (dir_ / "bin\\nosuch x.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(drxtest::TestProgram("spawnchild").c_str(), (dir_ / "wd\\here x.exe").c_str(), FALSE));
  struct Case {
    const char* file;
    const char* extra;
    bool runs;
    uint32_t exit_code;
  } cases[] = {
      {"x (nosuch)", "x.exe record 9", false, 1},
      {"x (nosuch)", "x record 9", false, 1},
      {"x (  nosuch)", "x record 9", false, 1},
      {"x (%NOPE%nosuch)", "x record 9", false, 1},
      {"x (here)", "x record 9", false, 1},  // the working directory is searched too
      {"x (nosuch x record 8)", "e", true, 8},
      {"x (nosuch x.exe record 7)", "e", true, 7},
      {"x (here x record 6)", "e", true, 6},
      {"x (..\\bin\\nosuch)", "x record 9", false, 1},  // a path relative to the working directory
      {"x (..\\bin\\nosuch x record 4)", "e", true, 4},
      {"x (%CHILDNAME% record 5)", "e", true, 5},
  };
  for (const auto& c : cases) {
    DeleteFileA(record_path().c_str());
    dir_.Put("wd\\c.txt", c.file);
    drxtest::RunResult r = Launch(workdir() + " c.txt " + c.extra,
                                  {{"NOPE", std::nullopt}, {"CHILDNAME", std::string("envchild.exe")}});
    ASSERT_TRUE(r.started) << r.start_error;
    EXPECT_EQ(r.exit_code, c.exit_code) << c.file << " + " << c.extra;
    EXPECT_EQ(drxtest::FileExists(record_path()), c.runs) << c.file << " + " << c.extra << ": ran "
                                                          << Record()["cmdline"];
  }
}

// A long template that names no program: the names it is searched for end
// where a command line does (32,767 characters with its NUL), so that the
// search is not repeated at every blank for a longer and longer name. A
// template of 100,000 words took seconds, and four times as many took
// about eight times as long.
TEST(CmdlaunchCommand, ProgramSearchEndsWithTheLongestCommandLine) {
  std::string tmpl = "nosuch";
  for (int i = 0; i < 50000; ++i) tmpl += " a";
  size_t asked = 0, longest = 0;
  auto finds = [&](const std::string& name) {
    ++asked;
    longest = std::max(longest, name.size());
    return false;
  };
  auto none = [](const std::string&) { return std::optional<std::string>(); };
  EXPECT_EQ(cmdlaunch::ExpandCommand(tmpl, std::string("x"), none, finds), std::nullopt);
  EXPECT_LT(longest, 32767u);
  EXPECT_LE(asked, 32767u / 2);
  // A name that fits is still found, however long the rest of the template.
  const std::string program = "nosuch a a";
  auto finds_program = [&](const std::string& name) { return name == program; };
  EXPECT_EQ(cmdlaunch::ExpandCommand(tmpl, std::string("x"), none, finds_program), tmpl + " x");
}

// A file that refers to a long variable many times: once the values given
// come to more than a command line holds, the expansion asks for no more
// (such a command cannot start) instead of building all of it. 20,000
// references to a variable of 30,000 characters took the launcher 2.3 GB
// and 9 seconds before it failed to start the command.
TEST(CmdlaunchCommand, ExpansionEndsWithTheLongestCommandLine) {
  std::string tmpl = "prog";
  for (int i = 0; i < 20000; ++i) tmpl += " %A%";
  size_t looked_up = 0;
  auto long_value = [&](const std::string&) {
    ++looked_up;
    return std::optional<std::string>(std::string(30000, 'a'));
  };
  auto finds = [](const std::string&) { return true; };
  bool too_long = false;
  auto command =
      cmdlaunch::ExpandCommand(tmpl, std::nullopt, cmdlaunch::LookupWithinCommandLine(long_value, &too_long), finds);
  EXPECT_TRUE(too_long);
  EXPECT_LE(looked_up, 2u);
  ASSERT_TRUE(command.has_value());
  EXPECT_LT(command->size(), 2 * 32767u + tmpl.size());
  // In the extra text too.
  looked_up = 0;
  command = cmdlaunch::ExpandCommand("prog", tmpl, cmdlaunch::LookupWithinCommandLine(long_value, &too_long), finds);
  EXPECT_TRUE(too_long);
  EXPECT_LE(looked_up, 2u);
  // Values that a command line holds are all given.
  auto value = [](const std::string&) { return std::optional<std::string>(std::string(16383, 'v')); };
  command = cmdlaunch::ExpandCommand("p %A% %A%", std::string("x"),
                                     cmdlaunch::LookupWithinCommandLine(value, &too_long), finds);
  EXPECT_FALSE(too_long);
  EXPECT_EQ(command, "p " + std::string(16383, 'v') + " " + std::string(16383, 'v') + " x");
  command = cmdlaunch::ExpandCommand("p %A% %A% %A%", std::nullopt,
                                     cmdlaunch::LookupWithinCommandLine(value, &too_long), finds);
  EXPECT_TRUE(too_long);
}

// A command longer than a command line holds (32,766 characters) starts
// nothing: one of 70,000 characters ran cut to its first 4,464 under Wine.
TEST_F(CmdlaunchTest, CommandPastTheLongestCommandLineStartsNothing) {
  const std::string program = "envchild.exe record 9";
  struct {
    size_t length;
    bool runs;
  } cases[] = {{32766, true}, {32767, false}, {70000, false}, {131072 + 100, false}};
  for (const auto& c : cases) {
    std::string command = program;
    while (command.size() < c.length) command += " a";
    command.resize(c.length, 'a');
    DeleteFileA(record_path().c_str());
    dir_.Put("wd\\c.txt", "x (" + command + ")");
    drxtest::RunResult r = Launch(workdir() + " c.txt");
    EXPECT_EQ(r.exit_code, c.runs ? 9u : 1u) << c.length;
    if (c.runs) {
      EXPECT_EQ(Record()["cmdline"], command) << c.length;
    } else {
      EXPECT_FALSE(drxtest::FileExists(record_path())) << c.length << " ran " << Record()["cmdline"].size();
    }
  }
}

// A command file whose size does not fit in 32 bits is refused, not read
// as the part of it that the low 32 bits of its size cover.
TEST_F(CmdlaunchTest, FileOfFourGigabytesAndMoreIsRefused) {
  std::string file = dir_.Put("wd\\big.txt", "x (envchild.exe record 6)");
  ASSERT_EQ(drxtest::HostShell("truncate -s +4G " + drxtest::ShellQuote(drxtest::HostPath(file))), 0);  // sparse
  drxtest::RunResult r = Launch(workdir() + " big.txt");
  EXPECT_EQ(r.exit_code, 1u);
  EXPECT_FALSE(drxtest::FileExists(record_path())) << "ran " << Record()["cmdline"];
}

TEST_F(CmdlaunchTest, ChildExitCodeIsPassedOnWhole) {
  dir_.Put("wd\\c.txt", "x (envchild.exe record -2)");
  drxtest::RunResult r = Launch(workdir() + " c.txt");
  EXPECT_EQ(r.exit_code, 0xFFFFFFFEu);
}

TEST_F(CmdlaunchTest, LongPathAndLongCommandLineAreNotCut) {
  dir_.Put("wd\\c.txt", "x (envchild.exe record 0)");
  std::string long_path = drxtest::GetEnv("PATH").value_or("") + ";" + std::string(5000, 'p');
  std::string extra(1500, 'e');
  drxtest::RunResult r = Launch(workdir() + " c.txt " + extra, {{"PATH", long_path}});
  EXPECT_EQ(r.exit_code, 0u);
  auto rec = Record();
  EXPECT_EQ(rec["path"], dir_ / "bin" + ";" + long_path);
  EXPECT_EQ(rec["cmdline"], "envchild.exe record 0 " + extra);
}

// A PATH so long that the launcher's directory cannot be put before it
// (a variable holds at most 32767 characters) starts nothing.
TEST_F(CmdlaunchTest, PathWithNoRoomForTheLauncherDirectoryStartsNothing) {
  dir_.Put("wd\\c.txt", "x (envchild.exe record 0)");
  std::string system = drxtest::GetEnv("PATH").value_or("");
  std::string full = system + ";" + std::string(32766 - system.size() - 1, 'p');
  ASSERT_EQ(full.size(), 32766u);
  drxtest::RunResult r = Launch(workdir() + " c.txt", {{"PATH", full}});
  EXPECT_EQ(r.exit_code, 1u);
  EXPECT_FALSE(drxtest::FileExists(record_path()));
  // Where it fits, the launcher's directory comes first as always.
  std::string fits = system + ";" + std::string(32766 - system.size() - 1 - (dir_ / "bin").size() - 1, 'p');
  r = Launch(workdir() + " c.txt", {{"PATH", fits}});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(Record()["path"], dir_ / "bin" + ";" + fits);
}

TEST_F(CmdlaunchTest, UnsetPathBecomesTheLauncherDirectory) {
  dir_.Put("wd\\c.txt", "x (envchild.exe record 0)");
  drxtest::RunResult r = Launch(workdir() + " c.txt", {{"PATH", std::nullopt}});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(Record()["path"], dir_ / "bin");
}

// A launcher in a directory whose name the code page cannot carry puts
// that directory on PATH as it is.
TEST_F(CmdlaunchTest, ADirectoryOutsideTheCodePageReachesPathAsItIs) {
  dir_.Put("wd\\c.txt", "x (envchild.exe record 0)");
  const std::wstring bin = common::WideFromAnsi(dir_.path()) + L"\\bin\u65e5\u672c";
  ASSERT_TRUE(CreateDirectoryW(bin.c_str(), nullptr));
  const std::wstring exe = bin + L"\\cmdlaunch.exe";
  ASSERT_TRUE(CopyFileW(common::WideFromAnsi(launcher()).c_str(), exe.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(common::WideFromAnsi(child()).c_str(), (bin + L"\\envchild.exe").c_str(), FALSE));
  drxtest::ScopedEnv record("SPAWNCHILD_RECORD", record_path());
  DWORD code = LaunchWide(exe, common::WideFromAnsi(workdir()) + L" c.txt");
  EXPECT_EQ(code, 0u);
  const std::string old_path = common::Utf8FromWide(common::WideFromAnsi(drxtest::GetEnv("PATH").value_or("")));
  EXPECT_EQ(Record()["wpath"], common::Utf8FromWide(bin) + ";" + old_path);
  DeleteFileW(exe.c_str());
  DeleteFileW((bin + L"\\envchild.exe").c_str());
  RemoveDirectoryW(bin.c_str());
}

// A working directory or command file whose name the code page cannot
// carry reaches the launcher as a look-alike ("ws" for "w" and an acute
// "s"): another directory's or file's command would run. Nothing runs.
TEST_F(CmdlaunchTest, NamesTheCodePageCannotCarryRunNothing) {
  std::string shown;
  ASSERT_FALSE(common::ExactAnsi(L"w\u015b", &shown)) << "the code page holds this character";
  const std::wstring dir = common::WideFromAnsi(dir_.path());
  ASSERT_TRUE(CreateDirectoryW((dir + L"\\w\u015b").c_str(), nullptr));
  auto put = [](const std::wstring& path, const std::string& text) {
    common::Handle f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD wrote = 0;
    return f.valid() && ::WriteFile(f.get(), text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) &&
           wrote == text.size();
  };
  ASSERT_TRUE(put(dir + L"\\w\u015b\\c.txt", "x (envchild.exe record 5)"));
  dir_.Put("ws\\c.txt", "x (envchild.exe record 7)");  // the look-alike directory
  ASSERT_TRUE(put(common::WideFromAnsi(workdir()) + L"\\c\u015b.txt", "x (envchild.exe record 5)"));
  dir_.Put("wd\\cs.txt", "x (envchild.exe record 7)");  // the look-alike file
  drxtest::ScopedEnv record("SPAWNCHILD_RECORD", record_path());
  const std::wstring exe = common::WideFromAnsi(launcher());
  for (const std::wstring& tail : {dir + L"\\w\u015b c.txt", common::WideFromAnsi(workdir()) + L" c\u015b.txt",
                                   common::WideFromAnsi(workdir()) + L" cs.txt extra \u015b"}) {
    DeleteFileA(record_path().c_str());
    EXPECT_EQ(LaunchWide(exe, tail), 1u) << common::Utf8FromWide(tail);
    EXPECT_FALSE(drxtest::FileExists(record_path())) << common::Utf8FromWide(tail);
  }
}

// A variable whose value the code page cannot carry reaches the
// launcher's references as a look-alike ("bs" for "b" and an acute "s"):
// a template that names its program through it would run another one.
// Nothing runs; a template that does not refer to it runs as ever.
TEST_F(CmdlaunchTest, ReferenceTheCodePageCannotCarryRunsNothing) {
  std::string shown;
  ASSERT_FALSE(common::ExactAnsi(L"b\u015b", &shown)) << "the code page holds this character";
  const std::wstring dir = common::WideFromAnsi(dir_.path());
  ASSERT_TRUE(CreateDirectoryW((dir + L"\\b\u015b").c_str(), nullptr));
  ASSERT_TRUE(drxtest::MakeDirs(dir_ / "bs"));
  ASSERT_TRUE(CopyFileA(child().c_str(), (dir_ / "bs\\tool.exe").c_str(), FALSE));  // the look-alike's
  struct WideVariable {
    explicit WideVariable(const std::wstring& value) { SetEnvironmentVariableW(L"TOOLDIR", value.c_str()); }
    ~WideVariable() { SetEnvironmentVariableW(L"TOOLDIR", nullptr); }
  } variable(dir + L"\\b\u015b");
  drxtest::ScopedEnv record("SPAWNCHILD_RECORD", record_path());
  struct { const char* file; DWORD code; bool runs; } cases[] = {
      {"x (%TOOLDIR%\\tool.exe record 9)", 1, false},
      {"x (%tooldir%\\tool.exe record 9)", 1, false},
      {"x (envchild.exe record 4)", 4, true},
  };
  for (const auto& c : cases) {
    dir_.Put("wd\\c.txt", c.file);
    DeleteFileA(record_path().c_str());
    EXPECT_EQ(LaunchWide(common::WideFromAnsi(launcher()), common::WideFromAnsi(workdir()) + L" c.txt"), c.code)
        << c.file;
    EXPECT_EQ(drxtest::FileExists(record_path()), c.runs) << c.file;
  }
}

TEST_F(CmdlaunchTest, ChildInheritsTheStandardHandles) {
  dir_.Put("wd\\c.txt", "x (envchild.exe early)");
  drxtest::RunResult r = Launch(workdir() + " c.txt");
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.out, "EARLY!!!");
}

}  // namespace
