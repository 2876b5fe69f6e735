// stylevm's byte-code loader against crafted XPath programs: nesting
// that would overflow the evaluator's stack and steps shared between
// parents are refused before anything runs, while the long flat chains
// the compiler makes still evaluate.
#include <gtest/gtest.h>

#include "bytecode_craft.h"
#include "xmltest.h"

using drxtest::Lf;
using drxtest::ScratchDir;
using xmltest::RunIn;

namespace {

class StylevmByteCodeTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Put("a.xml", xmltest::kA); }
  xmltest::Result RunCode(const std::string& code, DWORD timeout_ms = 60000) {
    drxtest::WriteFile(dir_ / "crafted.stylevm", code);
    return RunIn(dir_, "stylevm", {"-xt", "crafted.stylevm", "a.xml"}, timeout_ms);
  }
  ScratchDir dir_{"stylevm_bytecode"};
};

TEST_F(StylevmByteCodeTest, NestingDeeperThanTheEvaluatorsStackIsRefused) {
  struct {
    const char* label;
    std::string code;
    bool accepted;
    const char* out;
  } cases[] = {
      {"500 nested predicates", xmltest::NestedPredicates(500), true, "NodeSet:\nNode Name : a\n"},
      {"501 nested predicates", xmltest::NestedPredicates(501), false, ""},
      {"2500 nested predicates", xmltest::NestedPredicates(2500), false, ""},
      {"500 nested function arguments", xmltest::NestedArguments(500), true, "Boolean Value : 1\n"},
      {"501 nested function arguments", xmltest::NestedArguments(501), false, ""},
  };
  for (const auto& c : cases) {
    auto r = RunCode(c.code);
    EXPECT_EQ(r.code, c.accepted ? 0u : 1u) << c.label;
    EXPECT_EQ(Lf(r.out), c.out) << c.label;
  }
}

TEST_F(StylevmByteCodeTest, LongFlatChainsStillEvaluate) {
  // The engine's own depth count stops a chain past 5000 steps cleanly.
  struct {
    const char* label;
    std::string code;
    uint32_t exit;
    const char* out;
  } cases[] = {
      {"4999 terms", xmltest::FlatSum(4999), 0, "Numeric Value :    4999.00\n"},
      // A number as a predicate is a position: none here, so nothing is selected.
      {"4000 terms in 500 nested predicates", xmltest::FlatSum(4000, 500), 0, "NodeSet:\n"},
      {"6000 terms", xmltest::FlatSum(6000), 1, ""},
  };
  for (const auto& c : cases) {
    auto r = RunCode(c.code);
    EXPECT_EQ(r.code, c.exit) << c.label;
    EXPECT_EQ(Lf(r.out), c.out) << c.label;
  }
}

TEST_F(StylevmByteCodeTest, StepsSharedBetweenParentsAreRefused) {
  // Under 1 KB, but a million walks of the document if it were run.
  std::string big = xmltest::SharedSteps(20);
  ASSERT_LT(big.size(), 1024u);
  for (const std::string& code : {xmltest::SharedSteps(1), big}) {
    auto r = RunCode(code, 20000);
    EXPECT_EQ(r.code, 1u) << code.size();
    EXPECT_EQ(r.out, "") << code.size();
  }
}

}  // namespace
