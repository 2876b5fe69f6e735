// The catalogue lookup order, run with a German user locale: CTest starts
// this executable with LC_ALL=de_DE.UTF-8, which setup inherits.
#include <gtest/gtest.h>

#include "setup_fixture.h"

using drxtest::Lf;
using drxtest::RunResult;
using setupfx::kDir;
using setupfx::kLog;
using setupfx::kStamp;
using setupfx::kTail;
using setupfx::SetupTree;

namespace {

TEST(Startup, CatalogueOrderFollowsTheLocale) {
  SetupTree t("nls");
  t.PutCatalogue("cons_de_DE.nls", setupfx::Records({"S_ERDRXPARAMNFD=[DE_DE S_ERDRXPARAMNFD]\n"}));
  t.PutCatalogue("cons_de.nls", setupfx::Records({"S_ERDRXPARAMNFD=[DE]\n",
                                                  "S_STARTINSTALLERMSG=[DE S_STARTINSTALLERMSG] %s\n"}));
  ASSERT_EQ(GetUserDefaultLCID(), 0x0407u) << "run with LC_ALL=de_DE.UTF-8";
  RunResult r = t.Run(kTail);
  EXPECT_EQ(r.exit_code, 4294967294u);
  EXPECT_EQ(Lf(r.out), "[DE_DE S_ERDRXPARAMNFD]\n[DE S_STARTINSTALLERMSG] Kitsetter\n\n");
  // The install log is written from the base catalogue.
  std::string bin = t.install();
  EXPECT_EQ(t.Log(kDir, kLog),
            "[S_ERDRXPARAMNFD_LOC] " + bin + "\\drxparam.ini\n"
            "[S_ERDRXPARAMNFD_LOC] " + bin + "\\..\\drxparam.ini\n"
            "[S_ERDRXPARAMNFD_LOC] " + bin + "\\drxparam.ini\n"
            "[S_ERDRXPARAMNFD_LOC] " + bin + "\\..\\drxparam.ini\n"
            "[S_ERDRXPARAMNFD]\n"
            "\n");
}

}  // namespace
