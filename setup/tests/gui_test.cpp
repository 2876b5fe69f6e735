// setup started as a user starts it: its own console window and its message
// boxes, driven under the X display the test run provides.
#include <gtest/gtest.h>

#include "setup_fixture.h"

using drxtest::ConsoleSession;
using setupfx::kStamp;
using setupfx::SetupTree;

namespace {

TEST(SetupGui, ErrorBoxShowsCatalogueText) {
  SetupTree t("box");
  ConsoleSession s;
  ASSERT_TRUE(s.Start(t.Command(std::string("-jreLoc C:\\nojre -timestamp ") + kStamp), t.BaseEnv(), t.install()));
  std::optional<drxtest::MessageBoxInfo> box = drxtest::WaitForMessageBox(s.pid());
  ASSERT_TRUE(box);
  EXPECT_EQ(box->caption, "Kit");
  EXPECT_EQ(box->text, "[S_ERDRXPARAMNFD]\n");
  drxtest::PressButton(*box);
  EXPECT_EQ(s.WaitExit(), 4294967294u);  // no Enter prompt outside silent mode
}

TEST(SetupGui, VersionModeOnItsOwnConsole) {
  SetupTree t("vcon", false);
  t.PutParam("[Drovix]\nKST_VERSION=12.1.0.0.0\n");
  ConsoleSession s;
  ASSERT_TRUE(s.Start(t.Command("-version"), t.BaseEnv(), t.install()));
  ASSERT_TRUE(s.WaitForText("Drovix Kitsetter: Version 12.1.0.0.0")) << s.last_screen();
  // PAUSE waits for a key.
  ASSERT_TRUE(s.WaitForText("continue"));
  EXPECT_TRUE(s.Type("\n"));
  EXPECT_EQ(s.WaitExit(), 0u);
}

TEST(SetupGui, SilentRunWaitsForEnter) {
  SetupTree t("enter");
  ConsoleSession s;
  ASSERT_TRUE(s.Start(t.Command(std::string("-silent -jreLoc C:\\nojre -timestamp ") + kStamp), t.BaseEnv(),
                      t.install()));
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
  ConsoleSession s;
  // Output to a file: the console setup makes is not the output handle.
  ASSERT_TRUE(s.Start(t.Command(std::string("-silent -timestamp ") + kStamp + " -jreLoc " + jre), env, t.install(),
                      t.root() + "\\out.txt"));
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
  ConsoleSession s;
  ASSERT_TRUE(s.Start(t.Command(std::string("-timestamp ") + kStamp + " -jreLoc " + t.root() + "\\badjre"),
                      t.BaseEnv(), t.install()));
  std::optional<drxtest::MessageBoxInfo> box = drxtest::WaitForMessageBox(s.pid());
  ASSERT_TRUE(box);
  EXPECT_EQ(box->caption, "Kit");
  EXPECT_EQ(box->text.compare(0, 32, "[S_ERGOSLST] CreateKSTProcess() "), 0) << box->text;
  drxtest::PressButton(*box);
  std::optional<uint32_t> code = s.WaitExit();
  ASSERT_TRUE(code);
  // The exit code is the error code the box names.
  EXPECT_EQ(box->text, "[S_ERGOSLST] CreateKSTProcess() " + std::to_string(*code) + "\n");
}

}  // namespace
