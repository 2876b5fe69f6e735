// The test support that the programs' tests share: the runner's input
// and console choices, the console session, the drive-letter fixture.
#include <gtest/gtest.h>

#include "common/ansi_names.h"
#include "console.h"
#include "drive_letter.h"
#include "drxtest.h"
#include "host.h"

namespace {

std::string Cmd() { return "C:\\windows\\system32\\cmd.exe"; }

TEST(RunSpec, StandardInputFromAFileAndOneOutputStream) {
  drxtest::ScratchDir dir("run");
  std::string input = dir.Put("in.txt", "typed\r\n");
  drxtest::RunSpec run;
  run.program = Cmd();
  run.args = {"/c", "set /p v= & echo out %v% & echo err 1>&2"};
  run.stdin_file = input;
  run.merge_stderr = true;
  run.console = drxtest::RunSpec::Console::kNone;
  drxtest::RunResult r = drxtest::Run(run);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_NE(r.out.find("out typed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("err"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  run.stdin_file = dir / "missing.txt";
  EXPECT_FALSE(drxtest::Run(run).started);
}

// A run that Wine ends while setting the process up is made again; one
// that ends so every time is reported as it ended.
TEST(RunSpec, ARunEndedWhileWineSetItUpIsMadeAgain) {
  drxtest::ScratchDir dir("dllinit");
  const std::string mark = dir / "tried";
  drxtest::RunSpec run;
  run.program = Cmd();
  run.args = {"/c", "if exist " + mark + " (echo ran) else (type nul > " + mark + " & exit -1073741502)"};
  run.console = drxtest::RunSpec::Console::kNone;
  drxtest::RunResult r = drxtest::Run(run);
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(drxtest::Lf(r.out), "ran\n");
  run.args = {"/c", "exit -1073741502"};
  EXPECT_EQ(drxtest::Run(run).exit_code, 0xC0000142u);
}

TEST(Console, APseudoConsoleTakesTypedKeysAndShowsTheOutput) {
  drxtest::Console console;
  ASSERT_TRUE(console.Start(drxtest::TestProgram("common_prompt"), {}));
  ASSERT_TRUE(console.WaitForText("name?"));
  ASSERT_TRUE(console.Type("drx\n"));
  ASSERT_TRUE(console.WaitForText("hello drx")) << console.Output();
  ASSERT_TRUE(console.Finish());
  EXPECT_EQ(console.exit_code(), 0u);
}

// kPseudoScreen: the program's standard handles are the console's, so a
// command interpreter there redirects them itself; what the console shows
// is read without its control sequences.
TEST(Console, AProgramThatKeepsTheConsolesHandlesIsReadAsPainted) {
  drxtest::ScratchDir dir("paint");
  std::string file = dir / "out.txt";
  drxtest::RunSpec run;
  run.raw_command_line = Cmd() + " /s /c \"set /p v=name? <CON >CON & echo shown %v% >CON & echo kept %v% >\"" + file + "\"\"";
  drxtest::Console console;
  ASSERT_TRUE(console.Start(run, drxtest::Console::Kind::kPseudoScreen));
  ASSERT_TRUE(console.WaitForText("name?")) << console.Painted();
  ASSERT_TRUE(console.Type("drx\r"));
  ASSERT_TRUE(console.Finish());
  EXPECT_EQ(console.exit_code(), 0u);
  std::string painted = console.Painted();
  EXPECT_NE(painted.find("shown drx"), std::string::npos) << painted;
  EXPECT_EQ(painted.find('\x1b'), std::string::npos) << painted;
  EXPECT_EQ(painted.find("kept"), std::string::npos) << painted;
  EXPECT_EQ(console.Output(), "");
  EXPECT_EQ(drxtest::ReadFile(file).value_or("<missing>"), "kept drx \r\n");
}

// Wine hands back no handles for a host program it starts, but leaves
// whatever was on its stack in the process information: a host command
// must close none of that, or it ends a handle that a test made since the
// last one (a console's pipe, say).
TEST(HostShell, LeavesTheTestsOwnHandlesOpen) {
  ASSERT_EQ(drxtest::HostShell("true"), 0);
  std::vector<drxtest::Handle> events;
  for (int i = 0; i < 64; ++i) events.emplace_back(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  for (int i = 0; i < 8; ++i) ASSERT_EQ(drxtest::HostShell("true"), 0);
  for (size_t i = 0; i < events.size(); ++i) {
    DWORD flags = 0;
    EXPECT_TRUE(GetHandleInformation(events[i].get(), &flags)) << "event " << i << " (" << events[i].get() << ") closed";
  }
}

// A scratch tree goes whole: names the code page cannot hold, folders past
// MAX_PATH, links; what a link leads to stays where it is.
TEST(RemoveTree, RemovesEveryNameAndNothingALinkLeadsTo) {
  drxtest::ScratchDir keep("keep");
  std::string kept_file = keep.Put("kept.txt", "kept");
  drxtest::MakeDirs(keep / "folder");
  std::string kept_inner = keep.Put("folder\\inner.txt", "inner");
  drxtest::ScratchDir dir("tree");
  std::string root = dir / "root";
  drxtest::MakeDirs(root);
  const std::wstring wide_root = L"\\\\?\\" + common::WideFromAnsi(root);
  std::wstring deep = wide_root;
  for (int i = 0; i < 3; ++i) {
    deep += L"\\" + std::wstring(120, wchar_t(L'a' + i));
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
  }
  const std::wstring odd = wide_root + L"\\\u65e5\u672c";
  ASSERT_TRUE(CreateDirectoryW(odd.c_str(), nullptr));
  for (const std::wstring& f : {deep + L"\\f.txt", odd + L"\\\u5e2e.txt", wide_root + L"\\x\u0101.txt"}) {
    drxtest::Handle h(CreateFileW(f.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(h.valid()) << GetLastError();
  }
  ASSERT_TRUE(drxtest::HostSymlink(kept_file, root + "\\file_link.txt"));
  ASSERT_TRUE(drxtest::HostSymlink(keep / "folder", root + "\\folder_link"));
  ASSERT_TRUE(drxtest::HostSymlink(keep / "gone.txt", root + "\\dangling.txt"));

  EXPECT_TRUE(drxtest::RemoveTree(root));
  EXPECT_EQ(GetFileAttributesW(wide_root.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(drxtest::HostShell("[ ! -e " + drxtest::ShellQuote(drxtest::HostPath(root)) + " ] && [ ! -L " +
                               drxtest::ShellQuote(drxtest::HostPath(root)) + " ]"),
            0);
  EXPECT_EQ(drxtest::ReadFile(kept_file).value_or(""), "kept");
  EXPECT_EQ(drxtest::ReadFile(kept_inner).value_or(""), "inner");

  // A link given itself goes, and not what it leads to.
  ASSERT_TRUE(drxtest::HostSymlink(kept_file, dir / "alone.txt"));
  EXPECT_TRUE(drxtest::RemoveTree(dir / "alone.txt"));
  EXPECT_FALSE(drxtest::FileExists(dir / "alone.txt"));
  EXPECT_EQ(drxtest::ReadFile(kept_file).value_or(""), "kept");
}

TEST(DriveLetter, PicksAFreeLetterForAFolderAndGivesItBack) {
  drxtest::ScratchDir dir("drive");
  dir.Put("f.txt", "here");
  // A name only this folder has: once given back, the letter may be
  // another test's at once, but never again this folder's.
  const std::string own = dir.path().substr(dir.path().find_last_of('\\') + 1) + ".own";
  dir.Put(own, "mine");
  char letter = 0;
  {
    drxtest::DriveLetter one(dir.path()), two(dir.path());
    ASSERT_TRUE(one.ok() && two.ok());
    EXPECT_NE(one.letter(), two.letter());
    EXPECT_EQ(drxtest::ReadFile(one.Under("f.txt")).value_or(""), "here");
    EXPECT_EQ(drxtest::ReadFile(two.Under("f.txt")).value_or(""), "here");
    EXPECT_TRUE(drxtest::FileExists(one.Under(own)));
    letter = one.letter();
  }
  EXPECT_FALSE(drxtest::FileExists(std::string(1, letter) + ":\\" + own)) << letter << ": still leads here";
}

}  // namespace
