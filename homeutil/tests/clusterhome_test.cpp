// clusterhome: the cluster-services home from the local cluster
// configuration (HKLM\SOFTWARE\DROVIX\GVS, GVS_HOME), else from the
// cluster-services client (DRX_GVS_HOME).
#include <gtest/gtest.h>

#include "common/ansi_names.h"
#include "drxkyr.h"
#include "drxtest.h"
#include "host.h"
#include "output_file.h"
#include "drxwtsgen.h"

using drxtest::RegKeyFixture;
using drxtest::RunResult;

namespace {

class ClusterhomeTest : public ::testing::Test {
 protected:
  RunResult Run(const std::vector<std::string>& args, std::optional<std::string> gvs_home,
                const char* fail = nullptr) {
    std::map<std::string, std::optional<std::string>> env = {{"DRX_GVS_HOME", gvs_home}};
    if (fail) env["DRX_STANDIN_FAIL"] = std::string(fail);
    return drxtest::RunProgram("clusterhome", args, env);
  }
  RegKeyFixture conf_{HKEY_LOCAL_MACHINE, PRKYR_CONF_KEY};
  drxtest::ScratchDir scratch_{"gvs"};
};

TEST_F(ClusterhomeTest, ConfigurationFirst) {
  conf_.SetString(PRKYR_CONF_VALUE, "C:\\gvs");
  RunResult r = Run({}, scratch_.path());
  EXPECT_EQ(r.out, "C:\\gvs");  // no line end
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0u);
}

TEST_F(ClusterhomeTest, ClientWhenTheConfigurationHasNone) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    if (value) conf_.SetString(PRKYR_CONF_VALUE, value);
    else conf_.Delete(PRKYR_CONF_VALUE);
    RunResult r = Run({}, scratch_.path());
    EXPECT_EQ(r.out, scratch_.path());
    EXPECT_EQ(r.exit_code, 0u);
  }
}

TEST_F(ClusterhomeTest, NoHomeAnywhere) {
  conf_.Delete(PRKYR_CONF_VALUE);
  std::string missing = scratch_ / "nosuch";
  char not_a_dir[600];
  snprintf(not_a_dir, sizeof not_a_dir, CLSE_TEXT_NOT_A_DIR, missing.c_str());
  struct { const char* name; std::vector<std::string> args; std::optional<std::string> home; std::string err; } cases[] = {
      {"debugging", {"debugging"}, missing,
       " the return value from clse_get_gvs_home() is -1The error code is [2]Error getting gvs home, error is [" +
           std::string(not_a_dir) + "]"},
      {"not configured", {"debug"}, std::nullopt,
       "The error code is [1]Error getting gvs home, error is [" CLSE_TEXT_NOT_CONFIGURED "]"},
      {"debug in capitals is not debug", {"DEBUG"}, missing, ""},
      {"no debug", {}, missing, ""},
      {"two arguments are not debug", {"debug", "x"}, missing, ""},
  };
  for (const auto& c : cases) {
    RunResult r = Run(c.args, c.home);
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.exit_code, 1u) << c.name;
  }
}

TEST_F(ClusterhomeTest, ProgramManagerFailure) {
  conf_.SetString(PRKYR_CONF_VALUE, "C:\\gvs");
  RunResult r = Run({"debug"}, scratch_.path(), "lpminit");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "lpminit failed");
  EXPECT_EQ(r.exit_code, 1u);
}

TEST_F(ClusterhomeTest, ConfigurationErrorFallsBackToTheClient) {
  conf_.SetString(PRKYR_CONF_VALUE, std::string(300, 'h'));  // longer than a home can be
  RunResult r = Run({}, scratch_.path());
  EXPECT_EQ(r.out, scratch_.path());
  EXPECT_EQ(r.exit_code, 0u);
}

// A configured home with characters that the code page cannot carry
// would come out with '?' in their place: another directory, printed as
// the home. It is no home from the configuration; the client is asked.
TEST_F(ClusterhomeTest, ConfiguredHomeTheCodePageCannotCarryFallsBackToTheClient) {
  const std::wstring home = L"C:\\gvs\u65e5\u672c";
  BOOL lost = FALSE;
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, home.c_str(), -1, nullptr, 0, nullptr, &lost);
  if (!lost) GTEST_SKIP() << "the code page holds every character";
  ASSERT_EQ(RegSetValueExW(conf_.key(), L"" PRKYR_CONF_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(home.c_str()),
                           static_cast<DWORD>((home.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RunResult r = Run({}, scratch_.path());
  EXPECT_EQ(r.out, scratch_.path());
  EXPECT_EQ(r.exit_code, 0u);
  r = Run({}, std::nullopt);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exit_code, 1u);
}

// A client home whose name the code page cannot carry reaches the ANSI
// calls as a look-alike ("gs" for "g" and an acute "s"): another
// directory, printed as the home. It is no home.
TEST_F(ClusterhomeTest, ClientHomeTheCodePageCannotCarryIsNoHome) {
  conf_.Delete(PRKYR_CONF_VALUE);
  const std::wstring home = common::WideFromAnsi(scratch_.path()) + L"\\g\u015b";
  std::string shown;
  ASSERT_FALSE(common::ExactAnsi(home, &shown)) << "the code page holds this character";
  ASSERT_TRUE(CreateDirectoryW(home.c_str(), nullptr));
  ASSERT_TRUE(drxtest::MakeDirs(scratch_ / "gs"));  // the look-alike
  // Set here, as typed, and inherited: an ANSI environment block would
  // carry it converted already.
  struct WideVariable {
    explicit WideVariable(const std::wstring& value) { SetEnvironmentVariableW(L"DRX_GVS_HOME", value.c_str()); }
    ~WideVariable() { SetEnvironmentVariableW(L"DRX_GVS_HOME", nullptr); }
  } variable(home);
  RunResult r = drxtest::RunProgram("clusterhome", {"debug"}, {});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exit_code, 1u);
  EXPECT_NE(r.err.find("The error code is [6]"), std::string::npos) << r.err;
}

// A home that does not say where it is (relative, drive-relative, rooted
// without a drive, a share without a server) names another directory in every current directory:
// "C:" followed by "\\gvsdata" is the drive's root. It is no home, neither
// from the configuration (the client is asked instead) nor from the
// client. The directories such a home leads to exist here.
TEST_F(ClusterhomeTest, HomeThatIsNotAFullPathIsNoHome) {
  drxtest::MakeDirs(scratch_ / "gvs");
  const std::string drive = scratch_.path().substr(0, 2);  // "Z:"
  const std::string rooted = scratch_.path().substr(2);    // "\\work\\..."
  drxtest::ScratchDir full("gvsfull");
  const std::string other = full.path();
  for (const std::string& home : {std::string("gvs"), std::string(".\\gvs"), std::string("."), drive,
                                  drive + "gvs", rooted + "\\gvs", std::string("\\"), std::string("\\\\\\gvs")}) {
    // From the configuration: the client's full home is printed instead.
    conf_.SetString(PRKYR_CONF_VALUE, home);
    drxtest::RunSpec run;
    run.program = drxtest::Program("clusterhome");
    run.env = {{"DRX_GVS_HOME", other}};
    run.cwd = scratch_.path();
    RunResult r = drxtest::Run(run);
    EXPECT_EQ(r.out, other) << home;
    EXPECT_EQ(r.exit_code, 0u) << home;

    // From the client: no home at all.
    conf_.Delete(PRKYR_CONF_VALUE);
    char not_full[600];
    snprintf(not_full, sizeof not_full, CLSE_TEXT_NOT_FULL_PATH, home.c_str());
    run.args = {"debug"};
    run.env = {{"DRX_GVS_HOME", home}};
    r = drxtest::Run(run);
    EXPECT_EQ(r.out, "") << home;
    EXPECT_EQ(r.err, " the return value from clse_get_gvs_home() is -1The error code is [5]Error getting gvs home, "
                     "error is [" + std::string(not_full) + "]") << home;
    EXPECT_EQ(r.exit_code, 1u) << home;
  }
}

// The home that could not be written out is not a home printed.
TEST_F(ClusterhomeTest, OutputThatIsLostFailsTheRun) {
  drxtest::SmallTmpfs disk(scratch_ / "disk", 64);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  std::map<std::string, std::optional<std::string>> env = {{"DRX_GVS_HOME", scratch_.path()}};
  std::string out = scratch_ / "out.txt";
  // From the configuration and from the client.
  for (bool configured : {true, false}) {
    if (configured) conf_.SetString(PRKYR_CONF_VALUE, "C:\\gvs");
    else conf_.Delete(PRKYR_CONF_VALUE);
    EXPECT_EQ(homeutiltest::RunWithOutputTo("clusterhome", {}, env, out), 0u) << configured;
    EXPECT_EQ(drxtest::ReadFile(out).value_or(""), configured ? "C:\\gvs" : scratch_.path()) << configured;
  }
  ASSERT_TRUE(drxtest::FillDisk(disk.path() + "\\fill"));
  for (bool configured : {true, false}) {
    if (configured) conf_.SetString(PRKYR_CONF_VALUE, "C:\\gvs");
    else conf_.Delete(PRKYR_CONF_VALUE);
    EXPECT_EQ(homeutiltest::RunWithOutputTo("clusterhome", {}, env, disk.path() + "\\out.txt"), 1u) << configured;
  }
}

}  // namespace
