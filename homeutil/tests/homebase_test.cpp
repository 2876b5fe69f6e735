// homebase, run as a script would: DROVIX_HOME, the key file and the
// home's registry key are made by each test.
#include <gtest/gtest.h>

#include "common/ansi_names.h"
#include "common/handle.h"
#include "drxtest.h"
#include "host.h"
#include "imports.h"
#include "output_file.h"
#include "../homebase/value_buffer.h"

using drxtest::Lf;
using drxtest::RegKeyFixture;
using drxtest::RunResult;
using drxtest::ScratchDir;

namespace {

const char kUsage[] =
    "homebase [option]\n"
    "To get the Drovix base of the Drovix home\n"
    "\t -homename - to get the name of the Drovix home\n"
    "\t -h or -help  - shows this usage help text\n";

class HomebaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    key_name_ = "SOFTWARE\\DrovixTests\\KEY_" + drxtest::UniqueName("hb");
    key_ = std::make_unique<RegKeyFixture>(HKEY_LOCAL_MACHINE, key_name_);
    ASSERT_TRUE(key_->key());
    home_.Put("bin\\drovix.key", key_name_ + "\n");
  }

  RunResult Run(const std::vector<std::string>& args, std::optional<std::string> home = std::string()) {
    if (home && home->empty()) home = home_.path();
    return drxtest::RunProgram("homebase", args, {{"DROVIX_HOME", home}});
  }

  ScratchDir home_{"hbhome"};
  std::string key_name_;
  std::unique_ptr<RegKeyFixture> key_;
};

TEST_F(HomebaseTest, PrintsBaseAndHomeName) {
  key_->SetString("DROVIX_BASE", "C:\\drx");
  key_->SetString("DROVIX_HOME_NAME", "DrxH1");
  RunResult r = Run({});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.out, "C:\\drx\r\n");
  r = Run({"-homename"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.out, "DrxH1\r\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace

namespace {

TEST_F(HomebaseTest, UsageAndArguments) {
  key_->SetString("DROVIX_BASE", "C:\\drx");
  struct { std::vector<std::string> args; std::string out; uint32_t code; } cases[] = {
      {{"-h"}, kUsage, 0},
      {{"-help"}, kUsage, 0},
      {{"-x"}, std::string("Unknown option -x\n") + kUsage, 1},
      {{"-HOMENAME"}, std::string("Unknown option -HOMENAME\n") + kUsage, 1},
      // More than one argument is a usage error, not a result.
      {{"-homename", "extra"}, kUsage, 1},
  };
  for (const auto& c : cases) {
    RunResult r = Run(c.args);
    EXPECT_EQ(Lf(r.out), c.out) << c.args[0];
    EXPECT_EQ(r.exit_code, c.code) << c.args[0];
  }
}

TEST_F(HomebaseTest, HomeNotSet) {
  for (std::optional<std::string> home : {std::optional<std::string>(), std::optional<std::string>("x")}) {
    if (home) home = "";  // set but empty
    RunResult r = drxtest::RunProgram("homebase", {}, {{"DROVIX_HOME", home}});
    EXPECT_EQ(Lf(r.out), "Drovix home environment variable is not set\n");
    EXPECT_EQ(r.exit_code, 0xFFFFFFFFu);
  }
}

TEST_F(HomebaseTest, MissingValuePrintsNotFoundThenEmpty) {
  RunResult r = Run({});
  EXPECT_EQ(Lf(r.out), "DROVIX_BASE is not found in the key\nDROVIX_BASE value is <empty> in the registry\n");
  EXPECT_EQ(r.exit_code, 1u);
  r = Run({"-homename"});
  EXPECT_EQ(Lf(r.out),
            "DROVIX_HOME_NAME is not found in the key\nDROVIX_HOME_NAME value is <empty> in the registry\n");
  EXPECT_EQ(r.exit_code, 1u);
}

TEST_F(HomebaseTest, EmptyValue) {
  key_->SetString("DROVIX_BASE", "");
  RunResult r = Run({});
  EXPECT_EQ(Lf(r.out), "DROVIX_BASE value is <empty> in the registry\n");
  EXPECT_EQ(r.exit_code, 1u);
}

TEST_F(HomebaseTest, ValueThatIsNotAStringIsRefused) {
  key_->SetDword("DROVIX_BASE", 7);
  RunResult r = Run({});
  EXPECT_EQ(Lf(r.out), "RegQueryValueEx call failed with error 13\nDROVIX_BASE is not set for DROVIX_HOME " +
                           home_.path() + "\n");
  EXPECT_EQ(r.exit_code, 1u);
}

TEST_F(HomebaseTest, LongValueIsReadWhole) {
  std::string value(20000, 'v');
  value += "\\end";
  key_->SetString("DROVIX_BASE", value);
  RunResult r = Run({});
  EXPECT_EQ(r.out, value + "\r\n");
  EXPECT_EQ(r.exit_code, 0u);
  // A value without its terminating NUL is still printed exactly.
  key_->SetBinary("DROVIX_HOME_NAME", "NoNul", REG_SZ);
  r = Run({"-homename"});
  EXPECT_EQ(r.out, "NoNul\r\n");
}

// The buffer reaches what a long value needs in one step, not one query
// per 4,096 bytes: a value of some megabytes was read a thousand times.
TEST(HomebaseValueBuffer, GrowsToWhatTheValueNeedsAtOnce) {
  using homebase::GrownValueBuffer;
  struct Case {
    size_t current, needed, grown;
  } cases[] = {
      {8192, 8193, 12288},            // one byte more: one step
      {8192, 12288, 12288},           // exactly one step
      {8192, 12289, 16384},           // one byte past it: two
      {8192, 4000002, 4001792},       // 4 MB: the smallest 8192 + k * 4096 that holds it
      {12288, 0, 16384},              // no size given back: one step all the same
      {12288, 12288, 16384},          // a size that fits already (the value grew meanwhile): one step
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GrownValueBuffer(c.current, c.needed), c.grown) << c.current << " " << c.needed;
  }
}

TEST_F(HomebaseTest, ValueOfSomeMegabytesIsReadWhole) {
  std::string value(2 * 1024 * 1024 + 3, 'm');
  value += "\\end";
  key_->SetString("DROVIX_BASE", value);
  RunResult r = Run({});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.out, value + "\r\n");
}

// A value with characters that the code page cannot carry would come out
// with '?' in their place: a base that is not the home's, printed as if it
// were. It is refused; a value the code page carries is printed as ever.
TEST_F(HomebaseTest, ValueTheCodePageCannotCarryIsRefused) {
  std::string shown;
  const std::wstring base = L"C:\\drx\\\u65e5\u672c";
  ASSERT_FALSE(common::ExactAnsi(base, &shown)) << "the code page holds these characters";
  auto set_wide = [&](const wchar_t* name, const std::wstring& value) {
    return RegSetValueExW(key_->key(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  };
  ASSERT_TRUE(set_wide(L"DROVIX_BASE", base));
  key_->SetString("DROVIX_HOME_NAME", "DrxH1");
  RunResult r = Run({});
  EXPECT_EQ(Lf(r.out), "DROVIX_BASE value holds characters that the code page cannot show\n");
  EXPECT_EQ(r.exit_code, 1u);
  r = Run({"-homename"});
  EXPECT_EQ(r.out, "DrxH1\r\n");
  EXPECT_EQ(r.exit_code, 0u);
  ASSERT_TRUE(set_wide(L"DROVIX_HOME_NAME", L"Home\u65e5"));
  r = Run({"-homename"});
  EXPECT_EQ(Lf(r.out), "DROVIX_HOME_NAME value holds characters that the code page cannot show\n");
  EXPECT_EQ(r.exit_code, 1u);
}

// DROVIX_HOME set for this test and the programs it starts, as typed:
// the ANSI environment a test builds would carry it converted already.
struct WideHomeVariable {
  explicit WideHomeVariable(const std::wstring& value) { SetEnvironmentVariableW(L"DROVIX_HOME", value.c_str()); }
  ~WideHomeVariable() { SetEnvironmentVariableW(L"DROVIX_HOME", nullptr); }
};

// A home whose name the code page cannot carry reaches the ANSI calls as
// a look-alike ("hs" for "h" and an acute "s"): another home, whose key
// file and base would be printed as this one's. It is refused.
TEST_F(HomebaseTest, HomeTheCodePageCannotCarryIsRefused) {
  const std::wstring accented = common::WideFromAnsi(home_.path()) + L"\\h\u015b";
  std::string shown;
  ASSERT_FALSE(common::ExactAnsi(accented, &shown)) << "the code page holds this character";
  ASSERT_TRUE(CreateDirectoryW(accented.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((accented + L"\\bin").c_str(), nullptr));
  {
    common::Handle key_file(CreateFileW((accented + L"\\bin\\drovix.key").c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(key_file.valid());
    const std::string line = key_name_ + "\n";
    DWORD wrote = 0;
    ASSERT_TRUE(::WriteFile(key_file.get(), line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr));
  }
  key_->SetString("DROVIX_BASE", "C:\\accented");
  // The look-alike home, with a base of its own.
  const std::string other_key = key_name_ + "_other";
  RegKeyFixture other(HKEY_LOCAL_MACHINE, other_key);
  ASSERT_TRUE(other.key());
  other.SetString("DROVIX_BASE", "C:\\lookalike");
  other.SetString("DROVIX_HOME_NAME", "LookAlike");
  home_.Put("hs\\bin\\drovix.key", other_key + "\n");

  WideHomeVariable home(accented);
  for (const char* option : {"", "-homename"}) {
    std::vector<std::string> args;
    if (*option) args.push_back(option);
    RunResult r = drxtest::RunProgram("homebase", args, {});
    EXPECT_EQ(Lf(r.out), "DROVIX_HOME holds characters that the code page cannot show\n") << option;
    EXPECT_EQ(r.exit_code, 0xFFFFFFFFu) << option;
  }
}

TEST_F(HomebaseTest, KeyFileForms) {
  key_->SetString("DROVIX_BASE", "C:\\base");
  std::string long_line(3000, 'z');
  struct { const char* name; std::string text; std::string out; uint32_t code; } cases[] = {
      {"crlf", key_name_ + "\r\n", "C:\\base\n", 0},
      {"no line end", key_name_, "C:\\base\n", 0},
      {"more lines", key_name_ + "\nsecond\nthird\n", "C:\\base\n", 0},
      // The first line counts, however long the file.
      {"long file", key_name_ + "\n" + long_line + "\n" + long_line + "\n", "C:\\base\n", 0},
      {"missing key", "SOFTWARE\\DrovixTests\\NO_SUCH_KEY_hb\n",
       "RegOpenKeyEx call failed with error 2\nFailed to open registry key SOFTWARE\\DrovixTests\\NO_SUCH_KEY_hb\n", 1},
      {"empty first line", "\n" + key_name_ + "\n",
       "RegOpenKeyEx call failed with error 2\nFailed to open registry key \n", 1},
  };
  for (const auto& c : cases) {
    home_.Put("bin\\drovix.key", c.text);
    RunResult r = Run({});
    EXPECT_EQ(Lf(r.out), c.out) << c.name;
    EXPECT_EQ(r.exit_code, c.code) << c.name;
  }
  // A first line longer than one read is taken whole, up to the longest
  // name a key can have (the registry's own error for so long a name does
  // not matter here).
  std::string at_limit(32767, 'y');
  home_.Put("bin\\drovix.key", at_limit);
  RunResult at = Run({});
  EXPECT_EQ(at.exit_code, 1u);
  EXPECT_NE(Lf(at.out).find("\nFailed to open registry key " + at_limit + "\n"), std::string::npos);
  home_.Put("bin\\drovix.key", long_line + "\n" + key_name_ + "\n");
  RunResult r = Run({});
  EXPECT_EQ(r.exit_code, 1u);
  EXPECT_NE(Lf(r.out).find("\nFailed to open registry key " + long_line + "\n"), std::string::npos);
}

// A home that ends in a separator is joined to bin\drovix.key with that
// one separator: a home of a lone backslash (the root of the current
// drive) is not turned into the network path \\bin\drovix.key.
TEST_F(HomebaseTest, HomeEndingInASeparator) {
  key_->SetString("DROVIX_BASE", "C:\\base");
  const std::string c_work = "C:\\" + drxtest::UniqueName("hbcwd");
  struct Cleanup {
    std::string work;
    ~Cleanup() {
      DeleteFileA("C:\\bin\\drovix.key");
      RemoveDirectoryA("C:\\bin");
      drxtest::RemoveTree(work);
    }
  } cleanup{c_work};
  ASSERT_TRUE(drxtest::MakeDirs(c_work));
  ASSERT_FALSE(drxtest::FileExists("C:\\bin\\drovix.key"));
  ASSERT_TRUE(drxtest::MakeDirs("C:\\bin"));
  drxtest::WriteFile("C:\\bin\\drovix.key", key_name_ + "\n");
  // ("/" alone is not tried: Wine takes a path that begins with it for a
  // path of the host.)
  for (const char* home : {"\\", "C:\\", "C:/"}) {
    drxtest::RunSpec run;
    run.program = drxtest::Program("homebase");
    run.env = {{"DROVIX_HOME", std::string(home)}};
    run.cwd = c_work;
    drxtest::RunResult r = drxtest::Run(run);
    EXPECT_EQ(Lf(r.out), "C:\\base\n") << home;
    EXPECT_EQ(r.exit_code, 0u) << home;
  }
  // A home with its separator still reads its own key file.
  RunResult r = Run({}, home_.path() + "\\");
  EXPECT_EQ(Lf(r.out), "C:\\base\n");
}

TEST_F(HomebaseTest, KeyFileCannotBeRead) {
  // A first line longer than any key name is not read to its end.
  ScratchDir long_home("hblong");
  long_home.Put("bin\\drovix.key", std::string(1 << 20, 'z') + "\n" + key_name_ + "\n");
  ScratchDir long_unended("hblong2");
  long_unended.Put("bin\\drovix.key", key_name_ + std::string(40000, '\0'));
  struct { const char* name; std::string home; std::map<std::string, std::optional<std::string>> env; std::string out; } cases[] = {
      {"no key file", home_ / "nohome", {}, "SlfOpen failed\n"},
      {"path too long", home_.path() + "\\" + std::string(250, 'd'), {}, "SlfOpen failed\n"},
      {"read fails", home_.path(), {{"DRX_STANDIN_FAIL", std::string("SlfRead")}}, "SlfRead failed\n"},
      {"first line too long", long_home.path(), {}, "SlfRead failed\n"},
      {"first line too long and unended", long_unended.path(), {}, "SlfRead failed\n"},
  };
  for (auto& c : cases) {
    c.env["DROVIX_HOME"] = c.home;
    RunResult r = drxtest::RunProgram("homebase", {}, c.env);
    EXPECT_EQ(Lf(r.out), c.out) << c.name;
    EXPECT_EQ(r.exit_code, 0xFFFFFFFFu) << c.name;
  }
}

// A script that takes homebase's output from a file must not be told that
// all went well when the output was lost (a full disk here).
TEST_F(HomebaseTest, OutputThatIsLostFailsTheRun) {
  key_->SetString("DROVIX_BASE", "C:\\drx");
  key_->SetString("DROVIX_HOME_NAME", "DrxH1");
  drxtest::SmallTmpfs disk(home_ / "disk", 64);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  std::map<std::string, std::optional<std::string>> env = {{"DROVIX_HOME", home_.path()}};
  struct { std::vector<std::string> args; uint32_t code; } cases[] = {
      {{}, 0}, {{"-homename"}, 0}, {{"-h"}, 0}, {{"-x"}, 1},
  };
  // Where there is room, each run prints and keeps its exit code.
  for (const auto& c : cases) {
    std::string out = home_ / "out.txt";
    EXPECT_EQ(homeutiltest::RunWithOutputTo("homebase", c.args, env, out), c.code) << ::testing::PrintToString(c.args);
    EXPECT_FALSE(drxtest::ReadFile(out).value_or("").empty()) << ::testing::PrintToString(c.args);
  }
  ASSERT_TRUE(drxtest::FillDisk(disk.path() + "\\fill"));
  for (const auto& c : cases) {
    EXPECT_EQ(homeutiltest::RunWithOutputTo("homebase", c.args, env, disk.path() + "\\out.txt"), 1u)
        << ::testing::PrintToString(c.args);
  }
  // A failure keeps its own code.
  env["DROVIX_HOME"] = home_ / "nohome";
  EXPECT_EQ(homeutiltest::RunWithOutputTo("homebase", {}, env, disk.path() + "\\out.txt"), 0xFFFFFFFFu);
}

// The last error is the utility library's, for homebase's own calls and
// its runtime's alike: nothing takes it from the system directly.
TEST(HomebaseImports, TakesTheLastErrorFromTheUtilityLibrary) {
  auto image = drxtest::ReadFile(drxtest::Program("homebase"));
  ASSERT_TRUE(image);
  EXPECT_EQ(homeutiltest::ImportsFrom(*image, "drxuts.dll").count("GetLastError"), 1u);
  EXPECT_EQ(homeutiltest::ImportsFrom(*image, "kernel32.dll").count("GetLastError"), 0u);
}

}  // namespace
