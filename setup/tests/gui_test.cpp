// setup started as a user starts it: its own console window and its message
// boxes, driven under the X display the test run provides.
#include <gtest/gtest.h>

#include "console.h"
#include "setup_fixture.h"

using drxtest::Console;
using setupfx::kStamp;
using setupfx::SetupTree;

namespace {

// setup started without a console: it makes its own.
drxtest::RunSpec OwnConsole(const std::string& command_line, const setupfx::Env& env, const std::string& cwd,
                            const std::string& output_file = "") {
  drxtest::RunSpec run;
  run.raw_command_line = command_line;
  run.env = env;
  run.cwd = cwd;
  if (!output_file.empty()) run.stdout_file = output_file;
  return run;
}

TEST(SetupGui, ErrorBoxShowsCatalogueText) {
  SetupTree t("box");
  Console s;
  ASSERT_TRUE(s.Start(OwnConsole(t.Command(std::string("-jreLoc C:\\nojre -timestamp ") + kStamp), t.BaseEnv(),
                                 t.install()),
                      Console::Kind::kOwn));
  std::optional<setupfx::MessageBoxInfo> box = setupfx::WaitForMessageBox(s.pid());
  ASSERT_TRUE(box);
  EXPECT_EQ(box->caption, "Kit");
  EXPECT_EQ(box->text, "[S_ERDRXPARAMNFD]\n");
  setupfx::PressButton(*box);
  EXPECT_EQ(s.WaitExit(), 4294967294u);  // no Enter prompt outside silent mode
}

TEST(SetupGui, VersionModeOnItsOwnConsole) {
  SetupTree t("vcon", false);
  t.PutParam("[Drovix]\nKST_VERSION=12.1.0.0.0\n");
  Console s;
  ASSERT_TRUE(s.Start(OwnConsole(t.Command("-version"), t.BaseEnv(), t.install()), Console::Kind::kOwn));
  ASSERT_TRUE(s.WaitForText("Drovix Kitsetter: Version 12.1.0.0.0")) << s.last_screen();
  // PAUSE waits for a key.
  ASSERT_TRUE(s.WaitForText("continue"));
  EXPECT_TRUE(s.Type("\n"));
  EXPECT_EQ(s.WaitExit(), 0u);
}

TEST(SetupGui, SilentRunWaitsForEnter) {
  SetupTree t("enter");
  Console s;
  ASSERT_TRUE(s.Start(OwnConsole(t.Command(std::string("-silent -jreLoc C:\\nojre -timestamp ") + kStamp), t.BaseEnv(),
                                 t.install()),
                      Console::Kind::kOwn));
  ASSERT_TRUE(s.WaitForText("[S_ENTER_ENTER]")) << "screen: [" << s.last_screen() << "]";
  std::string screen = s.Screen();
  EXPECT_NE(screen.find("[S_ERDRXPARAMNFD]\n[S_STARTINSTALLERMSG] Kitsetter\n"), std::string::npos) << screen;
  EXPECT_TRUE(s.Type("\n"));
  EXPECT_EQ(s.WaitExit(), 4294967294u);
}

}  // namespace

namespace {

TEST(SetupGui, ConsoleTitleAlsoWithRedirectedOutput) {
  SetupTree t("title");
  t.PutParam("[Drovix]\n");
  std::string jre = t.MakeJre("jre");
  std::string hold = t.Put("hold", "x");
  setupfx::Env env = t.BaseEnv();
  env["FAKEJAVA_HOLD"] = hold;
  Console s;
  // Output to a file: the console setup makes is not the output handle.
  ASSERT_TRUE(s.Start(OwnConsole(t.Command(std::string("-silent -timestamp ") + kStamp + " -jreLoc " + jre), env,
                                 t.install(), t.root() + "\\out.txt"),
                      Console::Kind::kOwn));
  // A console of its own can take long to come up on a loaded display.
  const std::string out = t.root() + "\\out.txt";
  EXPECT_EQ(t.WaitForFakeRuns(1, 90000).size(), 1u)  // the installer holds: setup waits for it
      << "output so far: [" << drxtest::ReadFile(out).value_or("<none>") << "]";
  EXPECT_EQ(s.Title(), "Drovix Kitsetter");
  DeleteFileA(hold.c_str());
  EXPECT_EQ(s.WaitExit(90000), 0u) << "output: [" << drxtest::ReadFile(out).value_or("<none>") << "]";
}

}  // namespace

namespace {

TEST(SetupGui, LaunchFailureInABox) {
  SetupTree t("lbox");
  t.PutParam("[Drovix]\n");
  t.Put("badjre\\bin\\javaw.exe", "not a program");
  Console s;
  ASSERT_TRUE(s.Start(OwnConsole(t.Command(std::string("-timestamp ") + kStamp + " -jreLoc " + t.root() + "\\badjre"),
                                 t.BaseEnv(), t.install()),
                      Console::Kind::kOwn));
  std::optional<setupfx::MessageBoxInfo> box = setupfx::WaitForMessageBox(s.pid());
  ASSERT_TRUE(box);
  EXPECT_EQ(box->caption, "Kit");
  EXPECT_EQ(box->text.compare(0, 32, "[S_ERGOSLST] CreateKSTProcess() "), 0) << box->text;
  setupfx::PressButton(*box);
  std::optional<uint32_t> code = s.WaitExit();
  ASSERT_TRUE(code);
  // The exit code is the error code the box names.
  EXPECT_EQ(box->text, "[S_ERGOSLST] CreateKSTProcess() " + std::to_string(*code) + "\n");
}

}  // namespace

namespace {

// setup.exe copied into a folder whose name the ANSI code page cannot
// spell, started by its wide path without a console.
class WideFolder {
 public:
  explicit WideFolder(bool with_catalogue) : root_("widef") {
    install_ = setupfx::Wide(root_.path()) + L"\\\u5b89\u88c5\u7a0b\u5e8f\\install";
    std::wstring setup = setupfx::Wide(drxtest::Program("setup"));
    setupfx::PutW(install_ + L"\\placeholder", "");
    CopyFileW(setup.c_str(), (install_ + L"\\setup.exe").c_str(), FALSE);
    if (with_catalogue) setupfx::PutW(install_ + L"\\resource\\cons.nls", setupfx::FixtureCatalogue());
  }
  ~WideFolder() { setupfx::RemoveFromHost(root_.path()); }
  // Starts setup with the tail; the process handle, or an invalid one.
  drxtest::Handle Start(const std::wstring& tail, DWORD* pid) {
    std::wstring cmd = L"\"" + install_ + L"\\setup.exe\" " + tail;
    // This process runs this one test: its own TEMP goes to the child.
    std::wstring temp = setupfx::Wide(root_.path()) + L"\\tmp";
    CreateDirectoryW(temp.c_str(), nullptr);
    SetEnvironmentVariableW(L"TEMP", temp.c_str());
    SetEnvironmentVariableW(L"TMP", temp.c_str());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, install_.c_str(), &si,
                        &pi)) {
      return drxtest::Handle();
    }
    common::ProcessHandles started(pi);
    *pid = started.pid;
    return std::move(started.process);
  }

 private:
  drxtest::ScratchDir root_;
  std::wstring install_;
};

TEST(SetupGui, CataloguesFoundFromAFolderOutsideTheCodePage) {
  WideFolder f(true);
  DWORD pid = 0;
  drxtest::Handle process = f.Start(std::wstring(L"-jreLoc C:\\nojre -timestamp ") + setupfx::Wide(kStamp), &pid);
  ASSERT_TRUE(process.valid());
  std::optional<setupfx::MessageBoxInfo> box = setupfx::WaitForMessageBox(pid);
  ASSERT_TRUE(box) << "no box; exit " << (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0 ? "done" : "running");
  EXPECT_EQ(box->caption, "Kit");
  EXPECT_EQ(box->text, "[S_ERDRXPARAMNFD]\n");
  setupfx::PressButton(*box);
  EXPECT_EQ(WaitForSingleObject(process.get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
}

TEST(SetupGui, NoCatalogueWithoutAConsoleSaysSoInABox) {
  WideFolder f(false);
  DWORD pid = 0;
  drxtest::Handle process = f.Start(std::wstring(L"-jreLoc C:\\nojre -timestamp ") + setupfx::Wide(kStamp), &pid);
  ASSERT_TRUE(process.valid());
  std::optional<setupfx::MessageBoxInfo> box = setupfx::WaitForMessageBox(pid, 15000);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->caption, "Setup");
  EXPECT_EQ(box->text, "Setup could not read any of its message catalogues (resource\\cons*.nls beside setup.exe).");
  setupfx::PressButton(*box);
  ASSERT_EQ(WaitForSingleObject(process.get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  EXPECT_EQ(code, 1u);
}

}  // namespace
