// homebase, run as a script would: DROVIX_HOME, the key file and the
// home's registry key are made by each test.
#include <gtest/gtest.h>

#include "drxtest.h"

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
    key_name_ = "SOFTWARE\\DROVIX\\KEY_" + drxtest::UniqueName("hb");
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
